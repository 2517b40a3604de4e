#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaUI/Focus/FocusNavigable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// A keyboard column of the regular layout: the sidebar, or the pane at an index of the stack shown.
struct FocusColumn {
    std::optional<int> pane; // none: the sidebar
    static FocusColumn sidebar() { return {}; }
    static FocusColumn paneAt(int index) { return {index}; }
    bool isSidebar() const { return !pane; }
    friend bool operator==(const FocusColumn&, const FocusColumn&) = default;
};

// Which column has the keyboard and which songs its focus or selection covers; moves the focus between
// columns (Left, Right) and within one (Next and Previous Item, type-ahead), and previews the focused item
// in the next pane once the focus rests 0.12 s. State lives on the GUI thread; delayed work holds the
// manager weakly.
class FocusNavigationManager {
public:
    // The manager of the nearest layout holding `widget` (it or one of its parents, a FocusNavigationHost);
    // none outside one. A page finds its layout's columns here without knowing the layout.
    static FocusNavigationManager* of(QWidget* widget);

    // What the manager reaches of the layout: the sidebar and the panes of the stack shown (a pane's screen
    // takes part when it is a FocusNavigable), where the next push comes from, and where the songs go.
    struct Layout {
        std::function<QWidget*()> sidebar;
        std::function<int()> paneCount;
        std::function<QWidget*(int)> pane;
        std::function<void(int)> setPushOrigin;
        std::function<void(const SongList&)> selectedSongsChanged;
    };

    static constexpr double previewDelay = 0.12;
    static constexpr double typeAheadResetDelay = 2.5;

    explicit FocusNavigationManager(Layout layout);
    FocusNavigationManager(const FocusNavigationManager&) = delete;
    FocusNavigationManager& operator=(const FocusNavigationManager&) = delete;

    FocusColumn focusedColumn() const { return focused_; }
    const SongList& selectedSongs() const { return selectedSongs_; }
    // Tells the layout's `selectedSongsChanged` when the list differs (object identity).
    void setSelectedSongs(const SongList& songs);
    SongList focusedSongs();
    QString typeAheadBuffer() const { return buffer_; }

    FocusNavigable* currentFocusTarget();
    FocusNavigable* focusTarget(const FocusColumn& column) const;
    std::vector<FocusColumn> columns() const;

    void focus(const FocusColumn& column);
    void moveFocusHorizontally(int by);
    void stepFocus(int by);
    void requestFocus(const FocusPath& path, bool animated);
    void focusDidEnterPane(int index);
    void focusDidEnterSidebar();
    void focusPaneAfterClick(int index);
    void schedulePreview();
    // A click in a column's screen (or in a widget within it) opened its focused item: the preview does not
    // open it again.
    void itemOpened(const QWidget* from);
    bool handleTypeAhead(const QString& text);
    void refreshColumnActiveStates();
    bool isInspectorFocused() const { return inspectorFocused_; }
    void setInspectorFocused(bool focused);

private:
    void setFocusedColumn(const FocusColumn& column);
    void runPreview();
    QWidget* columnWidget(const FocusColumn& column) const;
    std::optional<FocusPath> lastPreviewed(const QWidget* column);
    void rememberPreviewed(QWidget* column, const FocusPath& path);

    Layout layout_;
    FocusColumn focused_;
    SongList selectedSongs_;
    bool inspectorFocused_ = false;
    // The item last previewed (or clicked) in each column, by the column's screen; a screen that is gone
    // or no longer a column drops its entry.
    std::vector<std::pair<QPointer<QWidget>, FocusPath>> previewed_;
    QString buffer_;
    std::uint64_t previewGeneration_ = 0;
    std::uint64_t resetGeneration_ = 0;
    std::shared_ptr<FocusNavigationManager*> self_ = std::make_shared<FocusNavigationManager*>(this);
};

// A layout whose keyboard columns one manager holds (the regular window's content); the pages inside
// find it through FocusNavigationManager::of.
class FocusNavigationHost {
public:
    virtual ~FocusNavigationHost() = default;
    virtual FocusNavigationManager& focusManager() = 0;
};

} // namespace Tolva
