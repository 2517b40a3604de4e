#pragma once

#include "Tolva/Window/SidebarModel.h"
#include "Tolva/Window/WindowServices.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QHash>
#include <QWidget>

#include <vector>

class QListView;
class QStackedWidget;

namespace Tolva {

class ResizerView;
class SongsPane;

// The regular layout's content: the sidebar, its resize handle and one pane per sidebar destination,
// made when first selected and kept. Exactly one destination row is selected; Songs at first. GUI thread.
class RegularContentViewController : public QWidget {
    Q_OBJECT
public:
    explicit RegularContentViewController(WindowServices services, QWidget* parent = nullptr);
    ~RegularContentViewController() override;

    static inline const QString songsKey = QStringLiteral("Songs");

    QListView* sidebar() const { return sidebar_; }
    SidebarModel* sidebarModel() const { return model_; }
    ResizerView* resizer() const { return resizer_; }
    QStackedWidget* panes() const { return panes_; }
    SongsPane* songsPane() const;
    QString selectedKey() const { return selectedKey_; }
    int sidebarWidth() const;

    void select(const QString& key);
    void selectSectionTitled(const QString& title);
    // Reads playlists and folder sources again, off the GUI thread.
    void reloadSidebar();

private:
    void installRoutes();
    void applySidebarWidth(int width);
    void selectRow(int row);
    QWidget* makePane(const SidebarItem& item);

    WindowServices services_;
    SidebarModel* model_;
    QListView* sidebar_;
    ResizerView* resizer_;
    QStackedWidget* panes_;
    QHash<QString, QWidget*> panesByKey_;
    QString selectedKey_;
    std::uint64_t sidebarToken_ = 0;
    std::vector<VeskKitCore::NotificationObservation> observations_;
};

} // namespace Tolva
