#pragma once

#include <QAbstractListModel>
#include <QString>

#include "TolvaModel/Library/LibrarySection.h"

#include <optional>
#include <vector>

namespace Tolva {

// One row of the sidebar: a section heading, or a destination (home, a library section, a playlist, a
// utility list, a folder source, a nearby device) whose key names the pane it opens.
struct SidebarItem {
    enum class Kind { heading, section, playlist, folderSource, peer, utilityList, home };
    // Which playlist a playlist row stands for: what songs dropped on it do depends on it.
    enum class PlaylistKind { none, user, liked, smart };
    Kind kind = Kind::heading;
    QString title{};
    QString key{}; // section raw value, playlist id, folder source key or device key; empty for headings
    PlaylistKind playlistKind = PlaylistKind::none;
    QString subtitle{}; // a playlist's count of songs
    QString symbol{};   // the mark the row leads with (SidebarSymbols); a playlist's is its play button

    bool isDestination() const { return kind != Kind::heading; }
    // A user playlist or a utility list: put in order among its own kind by dragging or the keyboard.
    bool isMovable() const { return (kind == Kind::playlist && playlistKind == PlaylistKind::user) || kind == Kind::utilityList; }
    // Whether the other row is of the same movable group.
    bool movesAmong(const SidebarItem& other) const { return isMovable() && other.kind == kind && other.playlistKind == playlistKind; }
    friend bool operator==(const SidebarItem&, const SidebarItem&) = default;
};

// What the sidebar lists besides the fixed library sections, read off the GUI thread.
struct SidebarContent {
    std::vector<SidebarItem> playlists;
    std::vector<SidebarItem> folderSources;
    std::vector<SidebarItem> peers;
    std::vector<SidebarItem> utilityLists; // the shown ones, in the user's order
    QString homeSymbol{};                  // the home row's mark; empty: home is turned off, no row
    bool systemPlaylists = false;          // the system music library has playlists to show
    // Where nearby sharing's switch stands, for a window that offers it on the Connections heading (the
    // heading then shows even without rows, and says when sharing is off); none: no switch.
    std::optional<bool> nearbyOn{};
};

// The sidebar's rows: home (when it is on) and the artists, albums and songs; then under their headings
// (a heading only when it has rows) the connections (nearby devices found, then folder sources), the
// playlists, and under "More" the genres, composers and years, the shown utility lists and, when the
// system music library has playlists, its row. GUI thread only.
class SidebarModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { kindRole = Qt::UserRole + 1, keyRole, playlistKindRole, subtitleRole, symbolRole };
    // The key of the Playlists heading, whose add button makes a playlist and which takes songs for one.
    static inline const QString newPlaylistKey = QStringLiteral("playlists:new");
    // The key of the Connections heading while it carries nearby sharing's switch.
    static inline const QString nearbySwitchKey = QStringLiteral("connections:nearby");
    // The key of the More heading, whose menu turns each utility list on or off.
    static inline const QString moreKey = QStringLiteral("more:lists");
    static inline const QString homeKey = QStringLiteral("Hello");
    static inline const QString systemPlaylistsKey = QStringLiteral("Playlist.Externals");
    // The library sections above the connections, and those under More, in their order.
    static const std::vector<LibrarySection>& topSections();
    static const std::vector<LibrarySection>& moreSections();

    explicit SidebarModel(QObject* parent = nullptr);

    static std::vector<SidebarItem> itemsFor(const SidebarContent& content);
    void setContent(const SidebarContent& content);
    // Rows arranged by another screen; a reset only when they differ.
    void setItems(std::vector<SidebarItem> items);

    const std::vector<SidebarItem>& items() const { return items_; }
    // The row of the destination with this key, or -1.
    int rowForKey(const QString& key) const;

    // Where a row stands among the rows of its kind (a playlist among the playlists, a list among the
    // utility lists), to choose the row that follows it once it has gone.
    struct Place {
        SidebarItem::Kind kind = SidebarItem::Kind::heading;
        std::size_t index = 0;
    };
    static Place placeOf(const std::vector<SidebarItem>& items, int row);
    // The row that stands in for a selected row that went away: the row of its kind now at its place, or
    // the last of its kind; a utility list with none left, the last row under More; else `fallback`.
    static QString successorKey(const std::vector<SidebarItem>& items, const Place& place, const QString& fallback);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A user playlist's row is dragged by its key.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    std::vector<SidebarItem> items_;
};

} // namespace Tolva
