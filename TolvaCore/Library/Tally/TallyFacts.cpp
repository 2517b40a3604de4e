/*
 * Holds a few facts of each song in numbered slots and adds them up into a LibraryTally. A song's
 * row goes through `take`, which turns its album and artist texts into small numbers and packs its
 * date. Plays and likes come from a separate read and are laid over the held songs by identifier,
 * so readUserData has to follow a read of songs before new ones count. `tally` then makes one pass
 * over the slots, indexing its sums by those numbers.
 */
#include "TolvaCore/Library/Tally/TallyFacts.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/TallyQueries.h"

#include <algorithm>
#include <string>

namespace Tolva {

namespace {

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Borrows the text's memory without a copy, so it serves for lookups and comparisons; what a
// container keeps goes through `bytes`.
QByteArray view(std::string_view text)
{
    return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
}

QString string(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void TallyFacts::readAllSongs(SQLite::Database& db)
{
    *this = TallyFacts();
    // Only a size to reserve, capped at 4,194,304 so that a huge row number claims no huge buffer;
    // the containers still grow past it.
    const auto expected = static_cast<std::size_t>(std::clamp<qint64>(TallyQueries::highestSongRow(db), 0, 1 << 22));
    songs_.reserve(expected);
    held_.reserve(expected);
    slots_.reserve(qsizetype(expected));
    TallyQueries::forEachSong(db, [this](const TallySongRow& row) { take(row); });
}

void TallyFacts::readSongs(SQLite::Database& db, const QSet<QString>& identifiers)
{
    // Plays and likes stay with a song whose row is read again.
    QHash<QByteArray, std::pair<qint64, bool>> user;
    const std::vector<QString> ids(identifiers.begin(), identifiers.end());
    for (const QString& identifier : ids) {
        const QByteArray id = identifier.toUtf8();
        // Noted even for a song not held yet: when the user data turns out unchanged, this set is
        // what brings a new song its plays and like.
        readSinceUserData_.insert(id);
        if (const auto known = slots_.constFind(id); known != slots_.constEnd()) {
            const Song& song = songs_[std::size_t(*known)];
            user.insert(id, {song.plays, song.liked});
            // The slot number is read through `known`, so this comes before the removal, which
            // invalidates the iterator.
            drop(*known);
            slots_.remove(id);
        }
    }
    TallyQueries::forEachSongOf(db, identifiers, [&](const TallySongRow& row) {
        const int slot = take(row);
        if (const auto kept = user.constFind(view(row.id)); kept != user.constEnd()) {
            songs_[std::size_t(slot)].plays = kept->first;
            songs_[std::size_t(slot)].liked = kept->second;
        }
    });
}

void TallyFacts::readUserData(SQLite::Database& db)
{
    PackedIdentifiers ids;
    std::vector<UserFacts> facts;
    facts.reserve(userFacts_.size());
    TallyQueries::forEachPlayedOrLiked(db, [&](const TallyUserRow& row) {
        ids.append(row.songId);
        facts.push_back({row.plays, row.liked});
    });
    // The rows were read into locals, so a throw above leaves the earlier facts as they were. A
    // new play count or a like taken back shows as a different row or a missing identifier and
    // leads to the full pass below.
    if (!userDataForAll_ && ids == userSongs_ && facts == userFacts_) {
        // Unchanged: the songs read since keep what they had unless they are new, so give it again.
        if (!readSinceUserData_.isEmpty()) {
            for (std::size_t row = 0; row < ids.size(); ++row) {
                if (readSinceUserData_.contains(view(ids.at(row))))
                    applyUserData(facts[row], ids.at(row));
            }
        }
    } else {
        // Cleared first because a song whose row has left the table, such as one no longer liked,
        // gets no row that would reset it.
        for (Song& song : songs_) {
            song.plays = 0;
            song.liked = false;
        }
        for (std::size_t row = 0; row < ids.size(); ++row)
            applyUserData(facts[row], ids.at(row));
        userSongs_ = std::move(ids);
        userFacts_ = std::move(facts);
        userDataForAll_ = false;
    }
    readSinceUserData_.clear();
}

void TallyFacts::applyUserData(const UserFacts& facts, std::string_view song)
{
    const auto slot = slots_.constFind(view(song));
    // User data may name a song that is not held; it is passed over.
    if (slot == slots_.constEnd())
        return;
    Song& held = songs_[std::size_t(*slot)];
    held.plays = facts.plays;
    held.liked = facts.liked;
}

int TallyFacts::take(const TallySongRow& row)
{
    Song song;
    const bool compilation = row.compilation;
    const std::string_view albumArtist = row.albumArtistName.value_or(std::string_view());
    // NULL leaves the number at -1. An empty name does get a number, but it can't become a valid
    // artist below, so `tally` leaves it out.
    if (const auto& resolved = compilation ? row.artistName : row.albumArtistName)
        song.resolvedArtist = artistFor(*resolved);
    // Valid artists are the album artists of songs outside compilations.
    if (!compilation && !albumArtist.empty())
        song.ownArtist = artistFor(albumArtist);
    if (row.albumTitle && !row.albumTitle->empty()) {
        const std::string_view title = *row.albumTitle;
        scratch_.resize(0); // keeps its buffer
        // Title "Gold" by "Ana" gives "0Gold", a zero byte and "Ana"; as a compilation it gives
        // "1Gold" and a zero byte. The zero byte keeps title and artist apart, and leaving out a
        // compilation's artist lets its songs share one text whatever their album artists.
        scratch_.append(compilation ? "1" : "0", 1).append(title.data(), qsizetype(title.size())).append('\0');
        if (!compilation)
            scratch_.append(albumArtist.data(), qsizetype(albumArtist.size()));
        song.album = albumFor(scratch_, title, albumArtist, compilation);
    }
    song.added = pack(row.dateAdded);
    // A song read again was dropped first, so every row makes a new slot.
    const QByteArray id = bytes(row.id);
    int slot = 0;
    if (freeSlots_.empty()) {
        slot = static_cast<int>(songs_.size());
        songs_.push_back(std::move(song));
        held_.push_back(1);
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        songs_[std::size_t(slot)] = std::move(song);
        held_[std::size_t(slot)] = 1;
    }
    slots_.insert(id, slot);
    return slot;
}

void TallyFacts::drop(int slot)
{
    // Empties the slot only: the caller takes the identifier out of `slots_`, and album and artist
    // numbers stay given out even when no held song uses them.
    songs_[std::size_t(slot)] = Song();
    held_[std::size_t(slot)] = 0;
    freeSlots_.push_back(slot);
}

TallyFacts::PackedText TallyFacts::pack(std::string_view text)
{
    PackedText packed;
    packed.size = static_cast<int>(std::min<std::size_t>(text.size(), 24));
    // The first byte goes to the top of a word, so comparing words as numbers orders like
    // comparing bytes: "AB" gives 0x4142000000000000, and byte 8 starts the second word. The
    // unsigned cast keeps bytes above 127 from spreading their sign into the other bits.
    for (std::size_t i = 0; i < std::size_t(packed.size); ++i)
        packed.words[i / 8] |= quint64(static_cast<unsigned char>(text[i])) << (56 - 8 * (i % 8));
    if (text.size() > 24) {
        packed.whole = static_cast<int>(longTexts_.size());
        longTexts_.push_back(bytes(text));
    }
    return packed;
}

QByteArray TallyFacts::unpack(const PackedText& text) const
{
    if (text.whole >= 0)
        return longTexts_[std::size_t(text.whole)];
    QByteArray bytes(text.size, Qt::Uninitialized);
    for (int i = 0; i < text.size; ++i)
        bytes[i] = static_cast<char>(text.words[std::size_t(i) / 8] >> (56 - 8 * (i % 8)));
    return bytes;
}

bool TallyFacts::before(const PackedText& a, const PackedText& b) const
{
    if (a.words != b.words)
        return a.words < b.words;
    // Equal words with different sizes happen when a text ends in zero bytes, which look like the
    // padding; the shorter one comes first.
    if (a.whole < 0 && b.whole < 0)
        return a.size < b.size;
    // The words agree and at least one text is longer than 24 bytes, so only the whole texts can
    // decide.
    return unpack(a) < unpack(b);
}

int TallyFacts::albumFor(const QByteArray& raw, std::string_view title, std::string_view albumArtist, bool compilation)
{
    if (lastAlbumId_ >= 0 && raw == lastAlbum_)
        return lastAlbumId_;
    if (const auto known = albumIds_.constFind(raw); known != albumIds_.constEnd()) {
        lastAlbum_ = known.key(); // shared with the hash, never with the scratch text
        lastAlbumId_ = *known;
        return *known;
    }
    const QString key = AlbumRow::key(string(title), AlbumRow::displayArtistName(string(albumArtist), compilation));
    // Different raw texts may lead to one key. They then share its number, which keeps one album
    // per key in the tally.
    auto id = keyIds_.constFind(key);
    if (id == keyIds_.constEnd()) {
        id = keyIds_.insert(key, static_cast<int>(albumKeys_.size()));
        albumKeys_.push_back(key);
    }
    // Copied so that the hash doesn't share the scratch buffer; the next row's write would
    // otherwise have to detach from it instead of reusing it.
    lastAlbum_ = albumIds_.insert(QByteArray(raw.constData(), raw.size()), *id).key();
    lastAlbumId_ = *id;
    return *id;
}

int TallyFacts::artistFor(std::string_view name)
{
    // Before the first lookup `lastArtist_` is empty and would match an empty name, hence the
    // check of the number.
    if (lastArtistId_ >= 0 && view(name) == lastArtist_)
        return lastArtistId_;
    auto known = artistIds_.constFind(view(name));
    if (known == artistIds_.constEnd()) {
        known = artistIds_.insert(bytes(name), static_cast<int>(artistNames_.size()));
        artistNames_.push_back(string(name));
    }
    lastArtist_ = known.key();
    lastArtistId_ = *known;
    return *known;
}

LibraryTally TallyFacts::tally() const
{
    std::vector<LibraryTally::Album> albums(albumKeys_.size());
    std::vector<char> albumHeld(albumKeys_.size(), 0);
    std::vector<PackedText> earliest(albumKeys_.size());
    std::vector<qint64> artistPlays(artistNames_.size(), 0);
    std::vector<char> artistPlayed(artistNames_.size(), 0);
    std::vector<char> artistValid(artistNames_.size(), 0);
    for (std::size_t slot = 0; slot < songs_.size(); ++slot) {
        if (!held_[slot])
            continue;
        const Song& song = songs_[slot];
        if (song.ownArtist >= 0)
            artistValid[std::size_t(song.ownArtist)] = 1;
        if (song.resolvedArtist >= 0 && song.plays != 0) {
            artistPlayed[std::size_t(song.resolvedArtist)] = 1;
            artistPlays[std::size_t(song.resolvedArtist)] += song.plays;
        }
        if (song.album < 0)
            continue;
        LibraryTally::Album& album = albums[std::size_t(song.album)];
        // The flag lets the first song in whatever its date: the initial empty text sorts before
        // any date and would otherwise stay the earliest.
        if (!albumHeld[std::size_t(song.album)] || before(song.added, earliest[std::size_t(song.album)])) {
            albumHeld[std::size_t(song.album)] = 1;
            earliest[std::size_t(song.album)] = song.added;
        }
        // A liked song with 5 plays and another with 3 give the album 8 plays and 5 liked plays.
        album.plays += song.plays;
        if (song.liked) {
            album.liked = true;
            album.likedPlays += song.plays;
        }
    }
    std::vector<LibraryTally::Album> heldAlbums;
    for (std::size_t id = 0; id < albums.size(); ++id) {
        // A number whose songs were all dropped or moved to another album has nothing to show.
        if (!albumHeld[id])
            continue;
        albums[id].key = albumKeys_[id];
        albums[id].earliestAdded = unpack(earliest[id]);
        heldAlbums.push_back(std::move(albums[id]));
    }
    std::vector<LibraryTally::Artist> artists;
    for (std::size_t id = 0; id < artistNames_.size(); ++id) {
        // An artist heard only on compilations has plays but isn't valid, and one without plays
        // isn't listed either.
        if (artistPlayed[id] && artistValid[id])
            artists.push_back({artistNames_[id], artistPlays[id]});
    }
    return LibraryTally(std::move(heldAlbums), std::move(artists));
}

} // namespace Tolva
