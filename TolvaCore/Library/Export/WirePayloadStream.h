#pragma once

#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "TolvaKernel/Sync/JsonEventReader.h"

#include <array>
#include <functional>

namespace Tolva {

// Where a song entry of a library text belongs: a section of the library's songs, or a playlist.
struct WireSongPlace {
    bool inPlaylist = false;
    std::size_t index = 0;
};

// Reads a library text handed over in pieces. Everything but the songs goes into `outline` as it is
// read (the header, the artist and album sections, one empty section per song section, and each
// playlist with its name and no songs); each song entry goes to `sink` as soon as it is whole, so the
// text's songs are never all held as entries. Throws SyncDecodingError for what decode refuses; what was
// read before is then of no use. One reader reads one text on one thread.
class WirePayloadStream final : private JsonEvents {
public:
    using SongSink = std::function<void(SongWireEntry&& entry, WireSongPlace place)>;
    // What the text is: a whole library, or a bare list of song entries cut out of one (each then goes to
    // the sink as of the outline's first song section).
    enum class Start { library, songList };

    WirePayloadStream(LibraryWirePayload& outline, SongSink sink, Start start = Start::library);

    void feed(QByteArrayView bytes) { reader_.feed(bytes); }
    // Throws when the text stopped early or lacks a required key.
    void finish();

    // The kinds of object the text is made of; each has its own keys.
    enum class Record : std::size_t { top, song, album, artist, playlist };

private:
    // What the reader is inside of.
    enum class Frame { top, sections, section, record, playlists, playlist, playlistSongs, skipped };
    static constexpr std::size_t slotCount = 29;
    using Slots = std::array<std::optional<SyncJsonValue>, slotCount>;

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(QByteArrayView name) override;
    void value(SyncJsonValue&& value) override;
    void null() override;

    void store(std::optional<SyncJsonValue>&& value);
    // The key of the list being read, for what it should not hold.
    const char* listKey() const;
    Record recordOf(Frame frame) const;
    // A value of the current key that is an array or an object.
    void beginContainer(bool isArray);
    void endRecord();
    // One text object for the songs that carry equal names (albums, artists, genres, formats), so a
    // library of many songs holds a name about once instead of once per song.
    std::optional<QString> sharedText(std::optional<QString>&& text);
    void collectionSeen();
    Slots& slotsOf(Frame frame);

    JsonEventReader reader_{*this};
    LibraryWirePayload& outline_;
    SongSink sink_;
    Start start_;
    std::vector<Frame> frames_;
    // The kind of the sections being read and of the record being read.
    Record sectionKind_ = Record::song;
    Record recordKind_ = Record::song;
    // The slot of the current key, or -1 for a key no field has.
    int slot_ = -1;
    int lastSlot_ = -1;
    Slots topSlots_;
    Slots playlistSlots_;
    Slots recordSlots_;
    // The top-level collections met so far, by slot.
    std::array<bool, slotCount> seen_{};
    std::array<bool, 2> playlistSeen_{};
    // A cut-out list holds a few thousand songs and their few hundred names: a smaller table serves it.
    std::vector<QString> texts_ = std::vector<QString>(start_ == Start::library ? 65536 : 8192);
};

} // namespace Tolva
