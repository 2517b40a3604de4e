#pragma once

#include "Tolva/Detail/Coalescer.h"
#include "Tolva/Detail/DetailContext.h"

#include "TolvaCore/Library/Presentation/FolderNode.h"
#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QToolButton;

namespace Tolva {

class FolderRowsModel;
class FolderRowsDelegate;
class LibraryMenuButton;
class RowListView;

// One folder of a tree of songs: its subfolders above its own songs. Opening a subfolder pushes a page
// for it; the songs play from a row. The tree is built anew off the GUI thread by the root provider
// after library changes (a burst of changes makes one rebuild) and each page finds its folder again by
// its path. State lives on the GUI thread.
class FolderPage : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    // Runs on a worker: the whole tree as it is now.
    using RootProvider = std::function<FolderNode()>;
    static constexpr double refreshDelay = 0.3;

    FolderPage(FolderNode node, bool isRoot, RootProvider rootProvider, DetailContext context, QWidget* parent = nullptr);
    ~FolderPage() override;

    const FolderNode& node() const;
    void setNode(FolderNode node);
    // Rebuilds the tree now (the library changed); a page whose folder is gone shows it empty.
    void refresh();
    // Asks for a rebuild after the delay; more asks meanwhile make no more rebuilds.
    void refreshSoon();

    RowListView* list() const { return list_; }
    FolderRowsModel* model() const { return model_; }
    QToolButton* playButton() const { return playButton_; }
    QToolButton* shuffleButton() const { return shuffleButton_; }
    LibraryMenuButton* menuButton() const { return menuButton_; }
    QLabel* titleLabel() const { return title_; }

    std::shared_ptr<VeskKitCore::Menu> moreMenu() const;
    // The page a subfolder opens in; none outside the folder rows.
    FolderPage* openFolder(int row);
    void activateRow(int row);

    static bool hidesEmptyFolders();
    static void setHidesEmptyFolders(bool hides);

    void themeDidChange() override;

private:
    void play(const SongList& songs, bool shuffled);
    void updateButtons();

    bool isRoot_;
    RootProvider rootProvider_;
    DetailContext context_;
    FolderRowsModel* model_;
    FolderRowsDelegate* delegate_;
    QLabel* title_;
    QToolButton* playButton_;
    QToolButton* shuffleButton_;
    LibraryMenuButton* menuButton_;
    RowListView* list_;
    Coalescer refreshSoon_{this, refreshDelay, [this] { refresh(); }};
    std::uint64_t refreshToken_ = 0;
};

} // namespace Tolva
