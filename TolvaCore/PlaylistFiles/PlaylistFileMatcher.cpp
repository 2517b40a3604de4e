/*
 * Finds library songs for playlist entries through three hash indexes built once in the
 * constructor. Songs and entries pass through the same matchKey(), so lookups compare folded text
 * only. song() tries the file name first, then title with artist, then the title alone, and
 * songs() repeats this for a list. When several songs share a key, the one earliest in the library
 * list wins.
 */
#include "TolvaCore/PlaylistFiles/PlaylistFileMatcher.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/SearchFolding.h"

#include <QUrl>

#include <cctype>

namespace Tolva {

namespace {

void keep(QHash<QString, SongPtr>& index, const std::optional<QString>& key, const SongPtr& song)
{
    if (key && !index.contains(*key))
        index.insert(*key, song);
}

SongPtr find(const QHash<QString, SongPtr>& index, const std::optional<QString>& key)
{
    return key ? index.value(*key) : nullptr;
}

// "C:\Music\a.mp3" gives "a.mp3"; without a slash lastIndexOf() is -1 and the whole text is kept.
QString lastComponent(const QString& path)
{
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// Percent escapes decoded; none when the text holds an invalid escape or does not decode as UTF-8.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%')
            continue;
        // In "100%.mp3" the "%" is followed by ".m", which is not hexadecimal, so the text has no
        // decoded form.
        if (i + 2 >= bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(bytes[i + 2])))
            return std::nullopt;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    const QString result = QString::fromUtf8(decoded);
    // Invalid UTF-8 becomes U+FFFD on decoding and no longer encodes to the same bytes: "%FF" is
    // refused here.
    if (result.toUtf8() != decoded)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<QString> PlaylistFileMatcher::matchKey(const std::vector<std::optional<QString>>& texts)
{
    QString key;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i])
            return std::nullopt;
        // The separator keeps ("ab", "c") apart from ("a", "bc").
        if (i > 0)
            key += QChar(0x001F);
        key += foldedForSearch(*texts[i]);
    }
    return key;
}

PlaylistFileMatcher::PlaylistFileMatcher(const SongList& songs)
{
    for (const SongPtr& song : songs) {
        if (!song)
            continue;
        const QUrl url = song->assetUrl();
        const QString fileName = url.isLocalFile() ? lastComponent(url.toLocalFile()) : url.fileName();
        keep(byFileName_, matchKey({fileName}), song);
        keep(byTitle_, matchKey({song->title()}), song);
        // Both artists go into one index, so an entry may name either; a song that lacks one of
        // them gets no key for it.
        keep(byTitleAndArtist_, matchKey({song->title(), song->albumArtistName()}), song);
        keep(byTitleAndArtist_, matchKey({song->title(), song->artistName()}), song);
    }
}

SongPtr PlaylistFileMatcher::song(const PlaylistFileEntry& entry) const
{
    if (entry.path) {
        const QString name = lastComponent(*entry.path);
        // The name as written first: a plain path may hold a "%" that is no escape.
        if (SongPtr song = find(byFileName_, matchKey({name})))
            return song;
        if (const auto decoded = percentDecoded(name); decoded && *decoded != name) {
            if (SongPtr song = find(byFileName_, matchKey({*decoded})))
                return song;
        }
    }
    if (!entry.info)
        return nullptr;
    const QString& info = *entry.info;
    const QString separator = QStringLiteral(" - ");
    // "A - B - C" is tried as title "B - C" by artist "A", then as title "A - B" by artist "C"; 3
    // is the separator's length.
    if (const qsizetype first = info.indexOf(separator); first >= 0) {
        if (SongPtr song = find(byTitleAndArtist_, matchKey({info.mid(first + 3), info.left(first)})))
            return song;
        const qsizetype last = info.lastIndexOf(separator);
        if (SongPtr song = find(byTitleAndArtist_, matchKey({info.left(last), info.mid(last + 3)})))
            return song;
    }
    return find(byTitle_, matchKey({info}));
}

SongList PlaylistFileMatcher::songs(const std::vector<PlaylistFileEntry>& entries) const
{
    SongList matched;
    for (const PlaylistFileEntry& entry : entries) {
        if (SongPtr found = song(entry))
            matched.push_back(std::move(found));
    }
    return matched;
}

} // namespace Tolva
