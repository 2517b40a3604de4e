#pragma once

#include "Support/ChildProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

// Small tagged audio files, one per format the library accepts, and a folder of broken files. The build
// makes each format's file once (target TestMedia, into the tree's fixtures/formats/) and tests copy it;
// only a file with tags or options of its own runs ffmpeg, in SetUpTestSuite, before any thread starts.
namespace AudioFixtures {

struct Format {
    const char* fileName;
    QStringList encoder; // ffmpeg output options
    const char* codecName; // what the reader names it
};

inline const std::vector<Format>& formats()
{
    static const std::vector<Format> list{
        {"id3.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3", "-write_id3v1", "1"}, "MP3"},
        {"lossless.flac", {"-c:a", "flac"}, "FLAC"},
        {"aac.m4a", {"-c:a", "aac", "-b:a", "64k"}, "AAC"},
        {"alac.m4a", {"-c:a", "alac"}, "Apple Lossless"},
        {"vorbis.ogg", {"-c:a", "libvorbis"}, "Other"},
        {"voice.opus", {"-c:a", "libopus"}, "Opus"},
        {"pcm.wav", {"-c:a", "pcm_s16le"}, "Wave / Linear PCM"},
        {"pcm.aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}, "Wave / Linear PCM"},
        {"pack.wv", {"-c:a", "wavpack"}, "Other"},
    };
    return list;
}

inline QString defaultTitle() { return QStringLiteral("Fixture Title"); }

inline QString defaultGenre() { return QStringLiteral("Ambient"); }

// One second of a 440 Hz tone at 44.1 kHz, with title, artist, album, track 5/12, disc 2/3 and genre,
// encoded by ffmpeg now.
inline bool encode(const QString& folder, const Format& format, const QString& title = defaultTitle(),
                   const QString& genre = defaultGenre())
{
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=1:sample_rate=44100"};
    arguments << format.encoder;
    arguments << "-metadata" << ("title=" + title) << "-metadata" << "artist=Fixture Artist" << "-metadata"
              << "album=Fixture Album" << "-metadata" << "track=5/12" << "-metadata" << "disc=2/3" << "-metadata"
              << ("genre=" + genre);
    arguments << QDir(folder).filePath(QString::fromLatin1(format.fileName));
    return TestSupport::runProgram(QStringLiteral("ffmpeg"), arguments);
}

// Where the build made the format's file with the default tags.
inline QString builtFile(const Format& format)
{
    return QStringLiteral(TOLVA_BUILT_FIXTURES "/formats/") + QString::fromLatin1(format.fileName);
}

inline bool isListed(const Format& format)
{
    for (const Format& known : formats())
        if (qstrcmp(known.fileName, format.fileName) == 0 && known.encoder == format.encoder)
            return true;
    return false;
}

// The file `encode` makes, in `folder` and writable: a copy of what the build made when the format is
// one of the list with the default tags, else encoded now.
inline bool make(const QString& folder, const Format& format, const QString& title = defaultTitle(),
                 const QString& genre = defaultGenre())
{
    if (title != defaultTitle() || genre != defaultGenre() || !isListed(format))
        return encode(folder, format, title, genre);
    const QString built = builtFile(format);
    if (!QFileInfo::exists(built)) {
        std::fprintf(stderr, "%s is missing: build the TestMedia target\n", qPrintable(built));
        return false;
    }
    const QString target = QDir(folder).filePath(QString::fromLatin1(format.fileName));
    QFile::remove(target);
    return QFile::copy(built, target)
           && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther);
}

// Makes only the named formats.
inline bool makeSome(const QString& folder, const QStringList& fileNames)
{
    for (const Format& format : formats())
        if (fileNames.contains(QString::fromLatin1(format.fileName)) && !make(folder, format))
            return false;
    return true;
}

// A writable copy of a made file, so a test that writes leaves the others their fixture.
inline QString copyWritable(const QString& folder, const QString& fileName, const QString& target)
{
    QFile::remove(target);
    QFile::copy(QDir(folder).filePath(fileName), target);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// A file's contents as a hash, to show a failed write left it byte-for-byte unchanged.
inline QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Files that are not audio, or no longer: empty, random bytes, text, a FLAC cut after its first bytes.
inline QStringList makeBroken(const QString& folder, const QString& goodFlac)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    writeFile(dir.filePath("empty.mp3"), {});
    QByteArray noise;
    for (int index = 0; index < 4096; ++index)
        noise.append(static_cast<char>((index * 7919 + 13) % 251));
    writeFile(dir.filePath("noise.flac"), noise);
    writeFile(dir.filePath("notes.m4a"), "These are not the songs you are looking for.\n");
    QFile flac(goodFlac);
    flac.open(QIODevice::ReadOnly);
    writeFile(dir.filePath("truncated.flac"), flac.read(60));
    return {dir.filePath("empty.mp3"), dir.filePath("noise.flac"), dir.filePath("notes.m4a"),
            dir.filePath("truncated.flac")};
}

} // namespace AudioFixtures
