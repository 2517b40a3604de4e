#pragma once

#include "Tolva/Detail/Coalescer.h"
#include "Tolva/Detail/DetailContext.h"
#include "Tolva/Detail/Home/HomeModel.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Tolva {

class EntityTilesModel;
class LibraryEmptyStateView;
class HomeLibrary;

// One section of the home screen: its header (a title, or a sentence with a pull-down of categories,
// and a see-all button) over its tiles or its row of albums. GUI thread.
class HomeSectionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileWidth = 170;
    static constexpr int tileHeight = 220;

    HomeSectionView(HomeSection section, std::shared_ptr<ArtworkProvider> artwork, QWidget* parent = nullptr);

    const HomeSection& section() const { return section_; }
    QListView* tiles() const { return view_; }
    EntityTilesModel* model() const { return model_; }
    QToolButton* dropdownButton() const { return dropdown_; }
    QToolButton* seeAllButton() const { return seeAll_; }
    QLabel* titleLabel() const { return title_; }
    void setTheme(const Theme& theme);

Q_SIGNALS:
    void tileActivated(int index);
    void tilePlayTapped(int index);
    void tileMenuRequested(int index, const QPoint& globalPosition);
    void seeAllRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    HomeSection section_;
    QLabel* title_ = nullptr;
    QLabel* suffix_ = nullptr;
    QToolButton* dropdown_ = nullptr;
    QToolButton* seeAll_ = nullptr;
    EntityTilesModel* model_;
    QListView* view_;
};

// The home screen: sections drawn from the library, built off the GUI thread. It rebuilds when the
// library's change fingerprint has moved (a burst of changes makes one rebuild) and when a category is
// chosen; only the newest build is shown. An empty library shows the empty state. GUI thread.
class HomePage : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    static constexpr double rebuildDelay = 0.5;

    HomePage(std::shared_ptr<HomeLibrary> library, DetailContext context, QWidget* parent = nullptr);
    ~HomePage() override;

    // Builds anew unless forced is false and the library has not changed since the shown build.
    void load(bool force);
    void loadSoon();
    const std::vector<HomeSectionView*>& sectionViews() const { return views_; }
    LibraryEmptyStateView* emptyState() const { return empty_; }
    // The tile at a place of a section; an album row's albums count as album tiles.
    static std::optional<HomeTile> tileAt(const HomeSection& section, int index);
    // Opens the tile's page (shuffle plays the library).
    void activate(const HomeTile& tile);
    void playTile(const HomeTile& tile);
    // The item menu of a tile that stands for an artist, album or playlist; none for the fixed tiles.
    std::shared_ptr<VeskKitCore::Menu> tileMenu(const HomeTile& tile) const;
    std::optional<std::uint64_t> shownFingerprint() const { return shownFingerprint_; }

    static const VeskKitCore::Defaults::Key& mostPlayedCategoryKey();
    static const VeskKitCore::Defaults::Key& albumsCategoryKey();

    void themeDidChange() override;

private:
    void apply(HomeSections sections, std::uint64_t fingerprint, bool empty);

    std::shared_ptr<HomeLibrary> library_;
    DetailContext context_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    LibraryEmptyStateView* empty_;
    std::vector<HomeSectionView*> views_;
    std::uint64_t token_ = 0;
    std::optional<std::uint64_t> shownFingerprint_;
    Coalescer loadSoon_{this, rebuildDelay, [this] { load(false); }};
};

} // namespace Tolva
