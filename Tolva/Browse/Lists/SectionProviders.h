#pragma once

#include "Tolva/Browse/Lists/LibraryTableDataProvider.h"

#include <QHash>

#include <functional>

namespace Tolva {

// A count in plain digits and its noun ("1234 albums"), or the empty text for none.
QString plainCountText(long long count, const QString& emptyKey, const QString& one, const QString& many);
// The song row's subtitle: effective artist, an em dash, effective album; the album alone when the
// artist is hidden.
QString songSubtitle(const Song& song, bool hidesArtistName);

class SongsTableDataProvider : public LibraryTableDataProvider {
public:
    explicit SongsTableDataProvider(bool isRemote = false) : LibraryTableDataProvider(LibrarySection::songs, isRemote) {}
    QString title() const override;
    QString countText() const override;

protected:
    ProviderRowTexts makeTexts(const MediaEntity& entity) const override;
};

class AlbumsTableDataProvider : public LibraryTableDataProvider {
public:
    explicit AlbumsTableDataProvider(bool isRemote = false) : LibraryTableDataProvider(LibrarySection::albums, isRemote) {}
    QString title() const override;
    QString countText() const override;
    // The artist (various or unknown artists when it has none) and " • year" when it has one.
    static QString subtitle(const Album& album);

protected:
    ProviderRowTexts makeTexts(const MediaEntity& entity) const override;
};

class ArtistsTableDataProvider : public LibraryTableDataProvider {
public:
    struct Counts {
        qint64 songs = 0;
        qint64 albums = 0;
    };
    using CountTable = QHash<QString, Counts>;
    // The library's table of counts by artist name, read with the content; none for a nearby library.
    explicit ArtistsTableDataProvider(std::function<CountTable()> readCounts = {}, bool isRemote = false);
    QString title() const override;
    QString countText() const override;
    ProviderContent load(const BrowsableLibrary& library) const override;

protected:
    ProviderRowTexts makeTexts(const MediaEntity& entity) const override;

private:
    std::function<CountTable()> readCounts_;
};

// Playlists, and the genres, composers and years shown as lists of playlist-like collections: always in
// their groups, each row's song count read with the content.
class PlaylistsTableDataProvider : public LibraryTableDataProvider {
public:
    explicit PlaylistsTableDataProvider(LibrarySection section = LibrarySection::playlists, bool isRemote = false)
        : LibraryTableDataProvider(section, isRemote)
    {
    }
    QString title() const override;
    QString countText() const override;
    bool isIndexed() const override { return true; }
    ProviderContent load(const BrowsableLibrary& library) const override;
};

// Playlists followed by the row that creates one, at the end of the user playlists' group (the
// second group; the first when there is only one).
class PlaylistCreatingDataProvider : public PlaylistsTableDataProvider {
public:
    static inline const QString createIdentifier = QStringLiteral("__createPlaylist__");
    using PlaylistsTableDataProvider::PlaylistsTableDataProvider;

    int itemCount() const override;
    // Of the playlists: the create row is not one.
    QString countText() const override;
    int numberOfRows(int section) const override;
    QString itemIdentifier(IndexPath path) const override;
    bool isCreateRow(IndexPath path) const;

private:
    int createSection() const;
};

} // namespace Tolva
