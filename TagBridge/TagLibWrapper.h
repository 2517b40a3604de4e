#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Tolva {

// What TagLib knows of a file's audio stream. Numbers TagLib does not know are 0.
struct TagLibAudioProperties {
    int lengthInMilliseconds = 0;
    int bitrateKbps = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    // The codec's display name as the library shows it ("MP3", "FLAC", "AAC", "Apple Lossless",
    // "Wave / Linear PCM", "Opus", "Other"); none when the file class does not tell.
    std::optional<QString> codecName;
};

// One opening of a file for the reader: its tag dictionary and its audio properties.
struct TagLibFileReading {
    std::optional<QVariantMap> tags;
    std::optional<TagLibAudioProperties> audio;
};

// The one place that calls TagLib. Every operation opens the file itself and closes it before it
// returns, so calls on different files may run on any threads at once; keeping writes to one file
// apart is the caller's concern. Tag dictionaries map upper-case names to text values.
class TagLibWrapper {
public:
    TagLibWrapper() = delete;

    // Makes new ID3v2 text frames UTF-8; call before concurrent use.
    static void start();

    static std::optional<QString> getTitle(const QString& path);
    static std::optional<QString> getComment(const QString& path);
    // "TITLE", "ARTIST", "ALBUM", "YEAR", "COMMENT", "TRACK", "GENRE", then every property of the
    // file over them (the last value of a multi-valued property stays). None when the file cannot be opened.
    static std::optional<QVariantMap> getMetadata(const QString& path);
    // Tags and audio properties from one opening.
    static TagLibFileReading read(const QString& path);
    // Values that are not text are skipped; absent keys keep the file's values. Works on the file in
    // place: callers that care about the file's safety go through the metadata writer.
    static bool setMetadata(const QString& path, const QVariantMap& dictionary);
    static bool removeProperties(const QString& path, const QStringList& keys);
    // Sets the given values and removes the given properties with one save.
    static bool setAndRemove(const QString& path, const QVariantMap& dictionary, const QStringList& removals);
    static bool writeComment(const QString& path, const QString& comment);
    // The embedded picture's bytes as stored (the front cover, else the first picture); none without one.
    static std::optional<QByteArray> getArtwork(const QString& path);
    // Adds the image as a front cover after the file's pictures; callers that replace clear first.
    static bool setArtwork(const QByteArray& image, const QString& path);
    // Removes every embedded picture and saves; false when the file cannot be opened or saved.
    static bool clearArtwork(const QString& path);
    // "Title@milliseconds" per chapter of an MP3 file's ID3v2 tag.
    static std::optional<QStringList> getChapters(const QString& path);
    static bool setChapters(const QString& path, const QStringList& chapters);
    // The lower-cased extension, or for a path without one the type its content shows.
    static std::optional<QString> detectFileType(const QString& path);
    static std::optional<QString> detectStreamType(const QString& path);
    // A zero-terminated wide string as text; none for invalid code points.
    static std::optional<QString> stringFromWchar(const wchar_t* text);
};

} // namespace Tolva
