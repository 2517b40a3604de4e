#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Tolva {

// Appends the pieces of the library's JSON text to a buffer, byte for byte as nearby devices decode
// it: no whitespace; keys in the entries' field order; absent values left out (never null); strings
// with '"', '\', '/' and control characters escaped and everything else as UTF-8; numbers in their
// shortest round-trip form; dates as seconds since 2001-01-01 00:00:00 UTC. A value JSON cannot carry
// (not finite, an invalid date) throws LibraryExportError.
class LibraryWireEncoder {
public:
    explicit LibraryWireEncoder(QByteArray& buffer) : buffer_(buffer) {}

    void appendLiteral(std::string_view text) { buffer_.append(text.data(), static_cast<qsizetype>(text.size())); }
    void appendInteger(qint64 value);
    void appendDate(const QDateTime& date, const char* field);
    // "[" and the items separated by commas, each written by `appendItem`, then "]".
    template <typename List, typename AppendItem>
    void appendList(const List& list, AppendItem&& appendItem)
    {
        buffer_.append('[');
        bool first = true;
        for (const auto& item : list) {
            if (!std::exchange(first, false))
                buffer_.append(',');
            appendItem(item);
        }
        buffer_.append(']');
    }

    // One section as a list of entries.
    void appendArtistSection(const ArtistList& artists);
    void appendAlbumSection(const AlbumList& albums);
    // With user state, each entry also holds the favourite and skip flags, both counts and both dates.
    void appendSongSection(const SongList& songs, bool withUserState);
    // {"name":..., "songs":[...]}: the name, or the empty text; the songs without user state.
    void appendPlaylist(const std::optional<QString>& name, const SongList& songs);

    // The shortest text that reads back as the same value ("180", "0.1", "-6.2", "1e-07").
    static std::string numberText(double value);
    static std::string numberText(float value);
    static double secondsSinceReferenceDate(const QDateTime& date);

private:
    class Object;

    void appendString(const QString& text);
    void appendSong(const Song& song, bool withUserState);

    QByteArray& buffer_;
};

} // namespace Tolva
