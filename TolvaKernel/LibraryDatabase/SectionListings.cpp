#include "TolvaKernel/LibraryDatabase/SectionListings.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/CollationOrder.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/KeyNumbers.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace Tolva::SectionListings {

const char* const artistStatement =
    "SELECT album_artist_name FROM songs WHERE is_part_of_compilation = 0 AND album_artist_name != ''";
const char* const albumStatement =
    "SELECT album_title, CASE WHEN is_part_of_compilation THEN 1 ELSE 0 END, album_artist_name "
    "FROM songs WHERE album_title IS NOT NULL AND album_title != ''";

namespace {

QString textOf(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// `items` in the order of COLLATE unicode_sortable on the text `textOf` gives; items that collate
// alike keep their order.
template <class Item, class Text>
std::vector<Item> inSortableOrder(std::vector<Item> items, Text textOf)
{
    std::vector<QString> texts;
    texts.reserve(items.size());
    for (const Item& item : items)
        texts.push_back(textOf(item));
    CollationOrder::applyOrder(items, CollationOrder::sortableOrder(texts));
    return items;
}

} // namespace

std::vector<QString> artistNames(SQLite::Database& db)
{
    // A valid artist is the resolved artist of the songs that make it valid (GroupingSQL): the valid
    // names are the listing itself, without a second pass over the resolved artists.
    DirectRows rows(db, artistStatement);
    KeyNumbers seen;
    std::string previous;
    std::vector<QString> names;
    while (rows.step()) {
        const std::string_view name = rows.text(0);
        // The index holds an album's songs together: most rows repeat the one before.
        if (name == previous)
            continue;
        previous.assign(name);
        if (seen.numberOf(name).second)
            names.push_back(textOf(name));
    }
    std::sort(names.begin(), names.end());
    return inSortableOrder(std::move(names), [](const QString& name) { return name; });
}

std::vector<BrowseQueries::AlbumKeyAndTitle> albumsByTitle(SQLite::Database& db)
{
    enum { cTitle, cCompilation, cAlbumArtist };
    DirectRows rows(db, albumStatement);
    const QString various = GroupingSQL::lowercasedVariousArtists();
    KeyNumbers seen;
    // The columns of the row before, whose album key was just made.
    std::string previousTitle;
    std::string previousArtist;
    qint64 previousCompilation = -1;
    std::vector<BrowseQueries::AlbumKeyAndTitle> albums;
    while (rows.step()) {
        const std::string_view title = rows.text(cTitle);
        const qint64 compilation = rows.int64(cCompilation);
        const std::string_view artist = compilation ? std::string_view() : rows.text(cAlbumArtist);
        if (compilation == previousCompilation && title == previousTitle && artist == previousArtist)
            continue;
        previousTitle.assign(title);
        previousArtist.assign(artist);
        previousCompilation = compilation;
        QString spelled = textOf(title);
        QString key = AlbumRow::key(spelled, compilation ? various : textOf(artist));
        const QByteArray keyBytes = key.toUtf8();
        if (seen.numberOf(std::string_view(keyBytes.constData(), std::size_t(keyBytes.size()))).second)
            albums.push_back({std::move(key), std::move(spelled)});
    }
    std::sort(albums.begin(), albums.end(), [](const auto& a, const auto& b) { return a.albumKey < b.albumKey; });
    return inSortableOrder(std::move(albums), [](const BrowseQueries::AlbumKeyAndTitle& album) { return album.title; });
}

} // namespace Tolva::SectionListings
