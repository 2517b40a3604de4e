/*
 * Builds a reproducible tree of tagged audio files from a handful of short encoded sources. The
 * sources come from ffmpeg and are kept in the work folder; a seeded plan then fixes every path
 * and tag before any song is written. Three threads carry out the plan, each copying a source,
 * tagging it and embedding a cover whose bytes differ per album. Planning has to finish first,
 * because it also creates the album folders and the threads only read its result.
 */
#include "ImportCorpus.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <aifffile.h>
#include <asffile.h>
#include <attachedpictureframe.h>
#include <fileref.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <tag.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

#include <array>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace BenchSupport {

namespace {

// The extension does double duty: ffmpeg picks the container from it and TagLib the file class.
// The encoder arguments go straight before the output path, since ffmpeg applies options to the
// file that follows them.
struct Format {
    const char* extension;
    QStringList encoder;
};

// The order matters: plan() picks an entry by album number, so reordering or inserting one changes
// the format of existing albums for the same seed.
const std::array<Format, 8>& formats()
{
    static const std::array<Format, 8> table{{
        {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"m4a", {"-c:a", "aac", "-b:a", "192k"}},
        {"flac", {"-c:a", "flac"}},
        {"ogg", {"-c:a", "libvorbis", "-q:a", "5"}},
        {"opus", {"-c:a", "libopus", "-b:a", "128k"}},
        {"wav", {"-c:a", "pcm_s16le"}},
        {"aiff", {"-c:a", "pcm_s16be"}},
        {"wma", {"-c:a", "wmav2", "-b:a", "192k"}},
    }};
    return table;
}

// Blocks until ffmpeg ends, for at most two minutes. A program that cannot be started, a timeout,
// a crash and a non-zero exit code all give false.
bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Two seconds of sound per format (Opus only at 48 kHz), and the cover every album's own is made from.
bool makeSources(const QString& work)
{
    for (const Format& format : formats()) {
        const QString target = work + QStringLiteral("/source.") + QString::fromLatin1(format.extension);
        // A source that already exists is reused, so later runs with the same work folder skip
        // ffmpeg; after changing an encoder's arguments, the old source has to be deleted to take
        // effect.
        if (!QFile::exists(target)
            && !ffmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac", "2",
                                   "-ar", format.extension == QByteArrayLiteral("opus") ? "48000" : "44100"}
                       + format.encoder + QStringList{target}))
            return false;
    }
    const QString cover = work + QStringLiteral("/cover.jpg");
    return QFile::exists(cover)
        || ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=600x600", "-frames:v", "1", "-q:v", "2", cover});
}

// The shared cover made the album's own by a JPEG comment after its start marker.
QByteArray coverOfAlbum(const QByteArray& cover, int album)
{
    const QByteArray text = QByteArrayLiteral("album ") + QByteArray::number(album);
    QByteArray segment("\xFF\xFE", 2);
    // A JPEG segment's length counts its own two bytes but not the marker, high byte first. For
    // album 12 the text "album 12" has 8 bytes, so the length is 10, stored as 00 0A, and the
    // cover grows by 12 bytes.
    const int length = static_cast<int>(text.size()) + 2;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(text);
    // The first two bytes are the start marker, which must stay in front; the picture data itself
    // is untouched, so every album's cover looks alike but compares as different.
    return cover.left(2) + segment + cover.mid(2);
}

TagLib::ByteVector bytes(const QByteArray& data)
{
    return {data.constData(), static_cast<unsigned>(data.size())};
}

// The raw pointer is handed to a tag through addFrame, which takes ownership, so the caller must
// not delete it.
TagLib::ID3v2::AttachedPictureFrame* pictureFrame(const QByteArray& cover)
{
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType("image/jpeg");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(bytes(cover));
    return frame;
}

// Serves FLAC files as well as Vorbis and Opus comments; addPicture takes ownership in each case.
TagLib::FLAC::Picture* flacPicture(const QByteArray& cover)
{
    auto* picture = new TagLib::FLAC::Picture;
    picture->setMimeType("image/jpeg");
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setData(bytes(cover));
    return picture;
}

// Each format keeps its pictures its own way.
void embedCover(TagLib::File* file, const QByteArray& cover)
{
    // The concrete class behind the file decides the branch, and a class not listed gets no cover
    // without any error, so a new format needs a branch here too. Passing true creates the ID3v2
    // tag when the copied source has none.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        mpeg->ID3v2Tag(true)->addFrame(pictureFrame(cover));
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, bytes(cover)));
        mp4->tag()->setItem("covr", covers);
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        flac->addPicture(flacPicture(cover));
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
        vorbis->tag()->addPicture(flacPicture(cover));
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
        opus->tag()->addPicture(flacPicture(cover));
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        wav->ID3v2Tag()->addFrame(pictureFrame(cover));
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        aiff->tag()->addFrame(pictureFrame(cover));
    } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
        TagLib::ASF::Picture picture;
        picture.setMimeType("image/jpeg");
        picture.setType(TagLib::ASF::Picture::FrontCover);
        picture.setPicture(bytes(cover));
        asf->tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(picture));
    }
}

TagLib::String text(const QString& value)
{
    // The encoding has to be named, because TagLib otherwise reads a std::string as Latin-1 and
    // would garble the non-ASCII names.
    return {value.toStdString(), TagLib::String::UTF8};
}

// One planned file, complete before the threads start. The album number counts from 1 and also
// determines the year, the genre and the cover.
struct Song {
    QString path;
    QString source;
    QString artist;
    QString album;
    QString title;
    int track = 0;
    int albumNumber = 0;
};

bool makeSong(const Song& song, const QByteArray& cover)
{
    // QFile::copy refuses to overwrite, so a file left by an earlier run has to go first.
    QFile::remove(song.path);
    if (!QFile::copy(song.source, song.path))
        return false;
    // False skips reading the audio properties, which tagging does not need.
    TagLib::FileRef file(QFile::encodeName(song.path).constData(), false);
    if (file.isNull())
        return false;
    file.tag()->setArtist(text(song.artist));
    file.tag()->setAlbum(text(song.album));
    file.tag()->setTitle(text(song.title));
    file.tag()->setTrack(static_cast<unsigned>(song.track));
    // Years stay within 1960 to 2019 and genres within 0 to 22: album 61 gets 1961 and Genre 15.
    file.tag()->setYear(static_cast<unsigned>(1960 + song.albumNumber % 60));
    file.tag()->setGenre(text(QStringLiteral("Genre %1").arg(song.albumNumber % 23)));
    embedCover(file.file(), coverOfAlbum(cover, song.albumNumber));
    return file.save();
}

// Names as people keep them: accents, scripts other than Latin, punctuation, and some at length.
const QStringList& nameParts()
{
    static const QStringList parts{
        QStringLiteral("Sigur"),       QStringLiteral("Ørsted"),     QStringLiteral("Dvořák"),  QStringLiteral("Björk"),
        QStringLiteral("坂本"),        QStringLiteral("Чайковский"), QStringLiteral("Ñandú"),   QStringLiteral("Αθήνα"),
        QStringLiteral("l'Été"),       QStringLiteral("& Sons"),     QStringLiteral("Müller"),  QStringLiteral("Żółć"),
        QStringLiteral("The Quartet"), QStringLiteral("(Live)"),     QStringLiteral("Rosalía"), QStringLiteral("ﾑｰﾝ"),
    };
    return parts;
}

// Draws with replacement, so a word can repeat within a name. The parts also end up in paths, so
// none may contain a slash.
QString nameFrom(std::mt19937& random, int words)
{
    QStringList chosen;
    for (int index = 0; index < words; ++index)
        chosen << nameParts().at(static_cast<qsizetype>(random() % static_cast<unsigned>(nameParts().size())));
    return chosen.join(u' ');
}

// All random draws come from one generator in a fixed order, so the same seed and count give the
// same names; adding or moving a draw changes everything after it.
std::vector<Song> plan(const QString& folder, std::size_t songs, std::uint32_t seed, const QString& work)
{
    std::mt19937 random(seed);
    std::vector<Song> planned;
    int album = 0;
    while (planned.size() < songs) {
        ++album;
        // The album number is raised before use, so the first album takes entry 1 (m4a) and mp3
        // comes round at album 8.
        const Format& format = formats()[static_cast<std::size_t>(album) % formats().size()];
        // The number makes each album's artist distinct and sets seeds apart: seed 2 and album 13
        // end in 200013.
        const QString artist = nameFrom(random, 1 + static_cast<int>(random() % 3)) + QStringLiteral(" %1").arg(seed * 100000 + album);
        // One album in ten has a long name; a file name stays within 255 bytes.
        const int albumWords = album % 10 == 0 ? 12 : 2 + static_cast<int>(random() % 3);
        const QString albumTitle = nameFrom(random, albumWords) + QStringLiteral(" %1").arg(album);
        const QString albumFolder = folder + u'/' + artist + u'/' + albumTitle;
        // Created here because copying a file does not create its missing folders.
        QDir().mkpath(albumFolder);
        const int tracks = 10 + static_cast<int>(random() % 11);
        // An album has 10 to 20 tracks, but the last one is cut off as soon as the requested count
        // is reached.
        for (int track = 1; track <= tracks && planned.size() < songs; ++track) {
            const int titleWords = track % 7 == 0 ? 10 : 1 + static_cast<int>(random() % 4);
            Song song;
            song.artist = artist;
            song.album = albumTitle;
            song.title = nameFrom(random, titleWords) + QStringLiteral(" %1").arg(track);
            song.track = track;
            song.albumNumber = album;
            song.source = work + QStringLiteral("/source.") + QString::fromLatin1(format.extension);
            // The padded track number leads and the title ends in the same number, so two tracks
            // of an album cannot share a path even when their random words match.
            song.path = albumFolder + QStringLiteral("/%1 ").arg(track, 2, 10, QChar(u'0')) + song.title + u'.'
                + QString::fromLatin1(format.extension);
            planned.push_back(std::move(song));
        }
    }
    return planned;
}

} // namespace

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator walk(folder, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << walk.next();
    // Directory iteration has no promised order; sorting makes the list independent of it and of
    // which thread finished first.
    files.sort();
    return files;
}

QStringList makeImportCorpus(const QString& folder, std::size_t songs, std::uint32_t seed, const QString& workFolder)
{
    QDir().mkpath(workFolder);
    if (!makeSources(workFolder))
        return {};
    QFile coverFile(workFolder + QStringLiteral("/cover.jpg"));
    if (!coverFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray cover = coverFile.readAll();
    const std::vector<Song> planned = plan(folder, songs, seed, workFolder);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> makers;
    for (int thread = 0; thread < 3; ++thread) {
        makers.emplace_back([&] {
            // The atomic increment gives each index to exactly one thread. After a failure the
            // others finish their current song and stop, and the files already made stay on disk.
            for (std::size_t index = next++; index < planned.size() && !failed; index = next++)
                if (!makeSong(planned[index], cover))
                    failed = true;
        });
    }
    // Joining comes before the result is read and before the plan, cover and counters, which the
    // threads hold by reference, go out of scope.
    for (std::thread& maker : makers)
        maker.join();
    // The result is read back from the disk rather than from the plan, so anything else below the
    // folder is listed too; the work folder belongs outside it.
    return failed ? QStringList{} : filesBelow(folder);
}

} // namespace BenchSupport
