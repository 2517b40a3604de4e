#pragma once

#include "Support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <vector>

// Plain tones, one per format, made once per build tree by the TestMedia target (MakeTestMedia) into
// TOLVA_TEST_MEDIA_DIR/plain/: one second of 440 Hz, 44.1 kHz stereo, without tags. A test that only needs
// a file of a format copies one here instead of starting ffmpeg; a program that does gets the definition
// and depends on TestMedia (tests/CMakeLists.txt). Media of a given length, level or tags stays the test's.
namespace TestMedia {

struct Plain {
    const char* extension;
    QStringList encoder; // ffmpeg output options
};

inline const std::vector<Plain>& plainTones()
{
    static const std::vector<Plain> list{
        {"flac", {"-c:a", "flac"}},      {"mp3", {"-c:a", "libmp3lame"}}, {"m4a", {"-c:a", "aac", "-b:a", "64k"}},
        {"ogg", {"-c:a", "libvorbis"}},  {"opus", {"-c:a", "libopus"}},   {"wav", {"-c:a", "pcm_s16le"}},
        {"aiff", {"-c:a", "pcm_s16be"}},
    };
    return list;
}

// What the build runs: the tone of `tone`'s format as FOLDER/tone.<extension>, no metadata written.
inline bool encodePlain(const QString& folder, const Plain& tone)
{
    QStringList arguments{"-hide_banner", "-loglevel", "error",
                          "-nostdin",     "-y",        "-f",
                          "lavfi",        "-i",        "sine=frequency=440:duration=1:sample_rate=44100",
                          "-ac",          "2",         "-map_metadata",
                          "-1",           "-fflags",   "+bitexact",
                          "-flags:a",     "+bitexact"};
    arguments << tone.encoder << QDir(folder).filePath(QStringLiteral("tone.") + QString::fromLatin1(tone.extension));
    return TestSupport::runProgram(QStringLiteral("ffmpeg"), arguments);
}

#ifdef TOLVA_TEST_MEDIA_DIR
// A writable copy of the plain tone of the format named by `target`'s extension, at `target`.
inline bool copyPlainTone(const QString& target)
{
    const QString built = QStringLiteral(TOLVA_TEST_MEDIA_DIR "/plain/tone.") + QFileInfo(target).suffix().toLower();
    QFile::remove(target);
    return QFile::copy(built, target)
           && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
#endif

} // namespace TestMedia
