/*
 * Builds the outline of a library from JSON events and passes each song on as soon as its object
 * closes. A stack of frames records which object or list the reader is inside, and that decides
 * what the next event may be. Within an object, key picks a slot, store or beginContainer deals
 * with what follows it, and endObject reads the filled slots, checks the required ones and appends
 * the result to the outline or calls the sink. Values under unknown keys are passed over, nested
 * ones included, while a wrong shape in a known list throws.
 */
#include "TolvaCore/Library/Export/WirePayloadStream.h"

#include <cstring>
#include <span>

namespace Tolva {

namespace {

using Record = WirePayloadStream::Record;

// The keys of each kind of object, by slot. The lists of the top level and of a playlist come last.
constexpr const char* topKeys[] = {"version",     "generatedAt",  "albumSortingInArtist", "sortedArtists",
                                   "sortedAlbums", "sortedSongs", "playlists"};
// These numbers index topKeys, so both must keep the same order. The four lists must also stay
// together at the end: isList tests for sortedArtists and above, and endObject loops from
// sortedArtists to playlists.
enum TopKey : int { version, generatedAt, albumSortingInArtist, sortedArtists, sortedAlbums, sortedSongs, playlists };
// Slot 1, the songs, is used as a plain number in isList, listKey, collectionSeen and endObject.
constexpr const char* playlistKeys[] = {"name", "songs"};
// With 29 keys this is the longest table and fills slotCount exactly; a further key needs a larger
// slotCount as well as an entry in SongKey at the same position.
constexpr const char* songKeys[] = {
    "filename",          "assetURLString", "title",      "artistName",  "albumArtistName", "albumTitle",
    "composer",          "genre",          "albumTrackNumber", "albumTrackCount", "discNumber", "discCount",
    "dateReleased",      "yearReleased",   "partOfCompilation", "playbackDuration", "isSystemLibraryItem",
    "isHidden",          "format",         "fileSize",   "bitrate",     "sampleRate",      "normalizationGainDb",
    "isFavorite",        "skipWhenShuffling", "playCount", "skipCount", "dateLastPlayed",  "dateAdded"};
enum SongKey : int {
    filename, assetURLString, title, artistName, albumArtistName, albumTitle, composer, genre, albumTrackNumber,
    albumTrackCount, discNumber, discCount, dateReleased, yearReleased, partOfCompilation, playbackDuration,
    isSystemLibraryItem, isHidden, format, fileSize, bitrate, sampleRate, normalizationGainDb, isFavorite,
    skipWhenShuffling, playCount, skipCount, dateLastPlayed, dateAdded
};
// endRecord reads these by plain number, 0 to 3, so reordering them would swap fields without an
// error at compile time.
constexpr const char* albumKeys[] = {"title", "artistName", "isCompilation", "releaseYear"};
constexpr const char* artistKeys[] = {"name"};

std::span<const char* const> keysOf(Record record)
{
    switch (record) {
    case Record::top: return topKeys;
    case Record::song: return songKeys;
    case Record::album: return albumKeys;
    case Record::artist: return artistKeys;
    case Record::playlist: return playlistKeys;
    }
    return {};
}

// Slots that hold a list rather than a value.
bool isList(Record record, int slot)
{
    return (record == Record::top && slot >= sortedArtists) || (record == Record::playlist && slot == 1);
}

// The values of one object's slots read as its keys require.
class SlotReader {
public:
    // Keeps only views of the slots and keys, so the slot array must outlive the reader and stay
    // unchanged while it is read.
    SlotReader(std::span<const std::optional<SyncJsonValue>> values, Record record) : slots_(values), keys_(keysOf(record)) {}

    // Throws with the key's name when the slot is empty, which covers both a key that never came
    // and one whose value was null.
    const SyncJsonValue& required(int slot) const
    {
        if (!slots_[slot])
            throw SyncJsonValue::missing(keys_[slot]);
        return *slots_[slot];
    }
    // Takes the conversion as a member pointer and derives the result type from it: toInteger
    // gives std::optional<qint64>. Only an empty slot yields nullopt; a filled one still goes
    // through the conversion and its type check.
    template <class Read>
    auto optional(int slot, Read read) const -> std::optional<decltype((SyncJsonValue().*read)(""))>
    {
        if (!slots_[slot])
            return std::nullopt;
        return ((*slots_[slot]).*read)(keys_[slot]);
    }
    QString string(int slot) const { return required(slot).toString(keys_[slot]); }
    qint64 integer(int slot) const { return required(slot).toInteger(keys_[slot]); }
    bool boolean(int slot) const { return required(slot).toBoolean(keys_[slot]); }
    std::optional<QString> optionalString(int slot) const { return optional(slot, &SyncJsonValue::toString); }
    std::optional<qint64> optionalInteger(int slot) const { return optional(slot, &SyncJsonValue::toInteger); }
    std::optional<double> optionalNumber(int slot) const { return optional(slot, &SyncJsonValue::toNumber); }
    std::optional<bool> optionalBoolean(int slot) const { return optional(slot, &SyncJsonValue::toBoolean); }
    std::optional<QDateTime> optionalDate(int slot) const { return optional(slot, &SyncJsonValue::toDate); }

    const char* key(int slot) const { return keys_[slot]; }

private:
    std::span<const std::optional<SyncJsonValue>> slots_;
    std::span<const char* const> keys_;
};

// Fields read through `shared` are those that many songs have in common; file name, URL and title
// mostly differ from song to song and are read directly. The callback must read from the same
// slots as `read`.
SongWireEntry songEntry(const SlotReader& read, const std::function<std::optional<QString>(int)>& shared)
{
    return SongWireEntry{
        .filename = read.optionalString(filename),
        .assetURLString = read.string(assetURLString),
        .title = read.optionalString(title),
        .artistName = shared(artistName),
        .albumArtistName = shared(albumArtistName),
        .albumTitle = shared(albumTitle),
        .composer = shared(composer),
        .genre = shared(genre),
        .albumTrackNumber = read.integer(albumTrackNumber),
        .albumTrackCount = read.integer(albumTrackCount),
        .discNumber = read.integer(discNumber),
        .discCount = read.integer(discCount),
        .dateReleased = read.optionalDate(dateReleased),
        .yearReleased = read.optionalInteger(yearReleased),
        .partOfCompilation = read.boolean(partOfCompilation),
        .playbackDuration = read.required(playbackDuration).toNumber(read.key(playbackDuration)),
        .isSystemLibraryItem = read.boolean(isSystemLibraryItem),
        .isHidden = read.boolean(isHidden),
        .format = shared(format),
        .fileSize = read.optionalInteger(fileSize),
        .bitrate = read.optionalInteger(bitrate),
        .sampleRate = read.optionalNumber(sampleRate),
        .normalizationGainDb = read.optionalNumber(normalizationGainDb),
        .isFavorite = read.optionalBoolean(isFavorite),
        .skipWhenShuffling = read.optionalBoolean(skipWhenShuffling),
        .playCount = read.optionalInteger(playCount),
        .skipCount = read.optionalInteger(skipCount),
        .dateLastPlayed = read.optionalDate(dateLastPlayed),
        .dateAdded = read.optionalDate(dateAdded),
    };
}

} // namespace

// The outline is held by reference and must outlive the stream. The size of texts_ depends on
// start_, so start_ has to stay declared before it in the class.
WirePayloadStream::WirePayloadStream(LibraryWirePayload& outline, SongSink sink, Start start)
    : outline_(outline), sink_(std::move(sink)), start_(start)
{
}

void WirePayloadStream::finish()
{
    reader_.finish();
}

WirePayloadStream::Slots& WirePayloadStream::slotsOf(Frame frame)
{
    // Records share one slot array since none nests in another. The top level and the playlist
    // need their own, because records are read while these are still open: a playlist's name that
    // came before its songs would otherwise be wiped by the first song.
    return frame == Frame::top ? topSlots_ : frame == Frame::playlist ? playlistSlots_ : recordSlots_;
}

void WirePayloadStream::key(QByteArrayView name)
{
    // Keys inside a skipped object are not looked up, even if they match a known name.
    if (frames_.back() == Frame::skipped)
        return;
    const auto keys = keysOf(recordOf(frames_.back()));
    const auto count = static_cast<int>(keys.size());
    // Keys mostly come in the writer's order: look from the one after the last first.
    slot_ = -1;
    for (int step = 0; step < count; ++step) {
        // After title (slot 2), artistName is found at the first step; after the last song key,
        // (28 + 1) % 29 starts again at 0. lastSlot_ is only a hint and may come from an inner
        // record: 28 left by a song still makes a playlist's two keys be tried as 1, then 0.
        const int slot = (lastSlot_ + 1 + step) % count;
        if (name == QByteArrayView(keys[static_cast<std::size_t>(slot)])) {
            // An unknown key leaves lastSlot_ alone, so the known key after it is still found at
            // once.
            slot_ = lastSlot_ = slot;
            return;
        }
    }
}

void WirePayloadStream::value(SyncJsonValue&& value)
{
    store(std::move(value));
}

void WirePayloadStream::null()
{
    store(std::nullopt);
}

void WirePayloadStream::store(std::optional<SyncJsonValue>&& value)
{
    // A text that is a bare value, such as 5 or null, ends here before any frame exists.
    if (frames_.empty())
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text is not a JSON object"));
    const Frame frame = frames_.back();
    if (frame == Frame::skipped)
        return;
    // A list holds only objects or lists, wherever in it a value stands.
    if (frame != Frame::top && frame != Frame::playlist && frame != Frame::record)
        throw SyncJsonValue::wrongType(listKey());
    // The value of an unknown key is dropped.
    if (slot_ < 0)
        return;
    const Record record = recordOf(frame);
    const char* name = keysOf(record)[static_cast<std::size_t>(slot_)];
    // A null reads as a missing key.
    if (isList(record, slot_))
        throw value ? SyncJsonValue::wrongType(name) : SyncJsonValue::missing(name);
    // A repeated plain key overwrites the earlier value, so the last one counts, and a null
    // empties the slot again. Lists differ: collectionSeen refuses a second one.
    slotsOf(frame)[static_cast<std::size_t>(slot_)] = std::move(value);
}

const char* WirePayloadStream::listKey() const
{
    switch (frames_.back()) {
    case Frame::playlists: return topKeys[playlists];
    case Frame::playlistSongs: return playlistKeys[1];
    default:
        // Covers both the list of sections and a single section, as sectionKind_ holds for the two
        // levels.
        return topKeys[sectionKind_ == Record::song    ? sortedSongs
                       : sectionKind_ == Record::album ? sortedAlbums
                                                       : sortedArtists];
    }
}

WirePayloadStream::Record WirePayloadStream::recordOf(Frame frame) const
{
    // Meaningful only for the frames of objects with known keys: top, playlist and record. Callers
    // rule out the others first.
    return frame == Frame::top ? Record::top : frame == Frame::playlist ? Record::playlist : recordKind_;
}

void WirePayloadStream::beginObject()
{
    // A bare song list has to open with an array; the error names the key such a list stands under
    // in a whole library.
    if (frames_.empty() && start_ == Start::songList)
        throw SyncJsonValue::wrongType(topKeys[sortedSongs]);
    if (frames_.empty()) {
        frames_.push_back(Frame::top);
        lastSlot_ = -1;
        return;
    }
    switch (frames_.back()) {
    case Frame::skipped: frames_.push_back(Frame::skipped); return;
    case Frame::section:
    case Frame::playlistSongs:
        // A playlist holds song entries only, whereas a section's records follow the list it
        // belongs to.
        recordKind_ = frames_.back() == Frame::section ? sectionKind_ : Record::song;
        // Cleared for each record, or a song without a genre would take over the genre of the song
        // before it.
        recordSlots_ = {};
        lastSlot_ = -1;
        frames_.push_back(Frame::record);
        return;
    case Frame::playlists:
        // Added before its content is read, so that endRecord can number the playlist's songs by
        // the last playlist. The name is filled in when the object closes.
        outline_.playlists.emplace_back();
        playlistSlots_ = {};
        playlistSeen_ = {};
        lastSlot_ = -1;
        frames_.push_back(Frame::playlist);
        return;
    case Frame::sections: throw SyncJsonValue::wrongType(listKey());
    default: beginContainer(false);
    }
}

void WirePayloadStream::beginArray()
{
    // The text itself is the section here, so no section is added to the outline; endRecord uses
    // index 0 in this mode.
    if (frames_.empty() && start_ == Start::songList) {
        sectionKind_ = Record::song;
        frames_.push_back(Frame::section);
        return;
    }
    if (frames_.empty())
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text is not a JSON object"));
    switch (frames_.back()) {
    case Frame::skipped: frames_.push_back(Frame::skipped); return;
    case Frame::sections:
        // The section is added when it opens, so an empty one still counts and the indexes of
        // later sections stay right.
        switch (sectionKind_) {
        case Record::song: outline_.sortedSongs.emplace_back(); break;
        case Record::album: outline_.sortedAlbums.emplace_back(); break;
        default: outline_.sortedArtists.emplace_back(); break;
        }
        frames_.push_back(Frame::section);
        return;
    case Frame::section:
    case Frame::playlists:
    case Frame::playlistSongs: throw SyncJsonValue::wrongType(listKey());
    default: beginContainer(true);
    }
}

void WirePayloadStream::beginContainer(bool isArray)
{
    const Frame frame = frames_.back();
    const Record record = recordOf(frame);
    // Skipped containers are stacked like the others, so that each end event pops its own frame:
    // {"extra":{"a":[1]}} pushes two skipped frames and pops two before the outer object goes on.
    if (slot_ < 0) {
        frames_.push_back(Frame::skipped);
        return;
    }
    const char* name = keysOf(record)[static_cast<std::size_t>(slot_)];
    if (!isList(record, slot_)) {
        // Read as a value of the wrong type if its key is ever asked for.
        slotsOf(frame)[static_cast<std::size_t>(slot_)] = SyncJsonValue();
        frames_.push_back(Frame::skipped);
        return;
    }
    if (!isArray)
        throw SyncJsonValue::wrongType(name);
    // Must run before a frame is pushed, since it looks at the top frame to tell a playlist's
    // songs from a top-level list.
    collectionSeen();
    if (record == Record::playlist) {
        frames_.push_back(Frame::playlistSongs);
    } else if (slot_ == playlists) {
        frames_.push_back(Frame::playlists);
    } else {
        // Remembered for the whole list: it decides where beginArray adds sections, which keys the
        // records have and which key listKey reports.
        sectionKind_ = slot_ == sortedSongs ? Record::song : slot_ == sortedAlbums ? Record::album : Record::artist;
        frames_.push_back(Frame::sections);
    }
}

void WirePayloadStream::collectionSeen()
{
    bool& seen = frames_.back() == Frame::playlist ? playlistSeen_[1] : seen_[static_cast<std::size_t>(slot_)];
    // Taking a second list of the same name would add its sections or songs to those of the first.
    // playlistSeen_ is reset for each playlist, so every playlist may have its own songs.
    if (seen)
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text repeats a list"));
    seen = true;
}

void WirePayloadStream::endArray()
{
    frames_.pop_back();
    // The list used up its key; what follows in the enclosing object needs a key of its own.
    slot_ = -1;
}

void WirePayloadStream::endObject()
{
    const Frame frame = frames_.back();
    // Popped before endRecord runs, which reads the new top frame to learn whether the record
    // stood in a section or in a playlist.
    frames_.pop_back();
    slot_ = -1;
    if (frame == Frame::record) {
        endRecord();
    } else if (frame == Frame::playlist) {
        // Checked at the end because keys may come in any order. A playlist's songs can therefore
        // reach the sink before its name is known, or before a missing name makes the read fail.
        const SlotReader read(playlistSlots_, Record::playlist);
        outline_.playlists.back().name = read.string(0);
        if (!playlistSeen_[1])
            throw SyncJsonValue::missing(playlistKeys[1]);
    } else if (frame == Frame::top) {
        const SlotReader read(topSlots_, Record::top);
        for (int list = sortedArtists; list <= playlists; ++list) {
            if (!seen_[static_cast<std::size_t>(list)])
                throw SyncJsonValue::missing(topKeys[list]);
        }
        // Version and date are required, while the album sorting may be absent or null and then
        // stays empty in the outline.
        outline_.version = read.integer(version);
        outline_.generatedAt = read.required(generatedAt).toDate(topKeys[generatedAt]);
        outline_.albumSortingInArtist = read.optionalInteger(albumSortingInArtist);
    }
}

std::optional<QString> WirePayloadStream::sharedText(std::optional<QString>&& text)
{
    if (!text)
        return std::nullopt;
    // A slot per hash and no probing: a name met again soon is shared, and a miss costs one comparison.
    QString& known = texts_[qHash(*text) % texts_.size()];
    // Two names that fall on the same slot replace each other, which costs only some sharing:
    // songs already made keep their text, since copies of a QString share its data by reference
    // count.
    if (known != *text)
        known = *text;
    return known;
}

void WirePayloadStream::endRecord()
{
    const SlotReader read(recordSlots_, recordKind_);
    switch (recordKind_) {
    case Record::song:
        // The last playlist or section added is the one being read, so size minus one is its
        // index. The sink gets the entry as a temporary and has to take what it needs during the
        // call.
        sink_(songEntry(read, [&](int slot) { return sharedText(read.optionalString(slot)); }), frames_.back() == Frame::playlistSongs
                                   ? WireSongPlace{true, outline_.playlists.size() - 1}
                                   : WireSongPlace{false, start_ == Start::songList ? 0 : outline_.sortedSongs.size() - 1});
        break;
    case Record::album:
        // The section exists already, as beginArray added it before any of its records could open.
        outline_.sortedAlbums.back().push_back(
            {read.optionalString(0), read.optionalString(1), read.boolean(2), read.optionalInteger(3)});
        break;
    case Record::artist: outline_.sortedArtists.back().push_back({read.optionalString(0)}); break;
    // Not reached for top or playlist: recordKind_ is only ever set to song, album or artist, and
    // endObject handles those two objects itself.
    default: break;
    }
}

} // namespace Tolva
