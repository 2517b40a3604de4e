/*
 * Turns the entries of a playlist file into songs the library already has. The entries read from
 * the file are matched against three hash indexes built afresh from the library for each call, so
 * no state outlasts it. Library texts and entry texts go through the same key function, which is
 * what makes them comparable.
 */
#include "TolvaCore/Import/PlaylistFileImporter.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/SearchFolding.h"

#include <QFileInfo>
#include <QUrl>

namespace Tolva::PlaylistFileImporter {

namespace {

struct Indexes {
    QHash<QString, SongPtr> byFileName;
    QHash<QString, SongPtr> byTitleAndArtist;
    QHash<QString, SongPtr> byTitle;
};

// The first song to claim a key keeps it, so among songs with equal keys the library's order
// decides. A missing key enters nothing.
void enter(QHash<QString, SongPtr>& index, const std::optional<QString>& key, const SongPtr& song)
{
    if (key && !index.contains(*key))
        index.insert(*key, song);
}

Indexes indexes(const SongList& songs)
{
    Indexes result;
    for (const SongPtr& song : songs) {
        enter(result.byFileName, matchKey({QFileInfo(song->assetUrl().path()).fileName()}), song);
        enter(result.byTitle, matchKey({song->title()}), song);
        enter(result.byTitleAndArtist, matchKey({song->title(), song->albumArtistName()}), song);
        // Entered under both artists, so an entry naming either one finds the song; where the two
        // are equal, the second call changes nothing.
        enter(result.byTitleAndArtist, matchKey({song->title(), song->artistName()}), song);
    }
    return result;
}

SongPtr lookUp(const QHash<QString, SongPtr>& index, const std::optional<QString>& key)
{
    return key ? index.value(*key) : nullptr;
}

// Tries the file name first, then title with artist, then the whole info as a title; null when
// none fits.
SongPtr match(const PlaylistFileEntry& entry, const Indexes& index)
{
    if (entry.path) {
        QString location = *entry.path;
        // Folders are ignored, so "C:\Music\a.mp3" and "/home/a.mp3" both look up "a.mp3".
        location.replace(u'\\', u'/');
        const QString last = location.section(u'/', -1);
        const QString decoded = QUrl::fromPercentEncoding(last.toUtf8());
        // An invalid escape leaves a replacement character: compare the name as written then.
        const QString name = decoded.contains(QChar::ReplacementCharacter) ? last : decoded;
        if (SongPtr song = lookUp(index.byFileName, matchKey({name})))
            return song;
    }
    if (!entry.info)
        return nullptr;
    const QString& info = *entry.info;
    const QString separator = QStringLiteral(" - ");
    const qsizetype first = info.indexOf(separator);
    if (first >= 0) {
        // "A - B - C" is tried as artist "A" with title "B - C", then, split at the last
        // separator, as title "A - B" with artist "C".
        if (SongPtr song = lookUp(index.byTitleAndArtist, matchKey({info.mid(first + separator.size()), info.left(first)})))
            return song;
        const qsizetype last = info.lastIndexOf(separator);
        if (SongPtr song = lookUp(index.byTitleAndArtist, matchKey({info.left(last), info.mid(last + separator.size())})))
            return song;
    }
    return lookUp(index.byTitle, matchKey({info}));
}

} // namespace

std::vector<PlaylistFileEntry> readPlaylist(const QString& path)
{
    try {
        return PlaylistFileReader::read(path);
    } catch (const std::exception& error) {
        // The user opened it: the playlist it makes is empty, and the user is told why.
        Notices::post(Notice::Kind::requestRefused, "Notices.PlaylistFileUnreadable", QString::fromUtf8(error.what()));
        return {};
    }
}

// Keeps the entries' order and repeats; an entry without a match is dropped, so the result may be
// shorter.
SongList songs(const std::vector<PlaylistFileEntry>& entries, const SongList& library)
{
    const Indexes index = indexes(library);
    SongList matched;
    for (const PlaylistFileEntry& entry : entries) {
        if (SongPtr song = match(entry, index))
            matched.push_back(song);
    }
    return matched;
}

std::optional<QString> matchKey(const std::vector<std::optional<QString>>& texts)
{
    QStringList folded;
    for (const std::optional<QString>& text : texts) {
        if (!text)
            return std::nullopt;
        folded << foldedForSearch(*text);
    }
    // The separator keeps the parts apart: "ab", "c" and "a", "bc" give different keys.
    return folded.join(QChar(0x1F));
}

QString playlistName(const QString& path)
{
    // Only the last suffix goes: "Mix.v2.m3u" gives "Mix.v2".
    return QFileInfo(path).completeBaseName();
}

} // namespace Tolva::PlaylistFileImporter
