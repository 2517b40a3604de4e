#pragma once

#include <QHash>
#include <QSet>
#include <QStackedWidget>

#include <functional>

namespace VeskKit {
class PaneNavigationController;
}

namespace Tolva {

// The content column: one pane stack per sidebar destination, the chosen one shown. A stack is built
// around its destination's first page when first chosen and kept, with the panes the user opened, for as
// long as the destination exists. How many panes stand side by side follows the column's width. GUI
// thread only.
class PaneStacks : public QStackedWidget {
    Q_OBJECT
public:
    // Panes are never narrower than this.
    static constexpr double minimumPaneWidth = 300.0;
    // 1 below two minimum widths, 2 below three, 3 below six, 4 from six on.
    static int panesPerScreenFor(double width, double minimumWidth = minimumPaneWidth);

    explicit PaneStacks(QWidget* parent = nullptr);

    VeskKit::PaneNavigationController* current() const;
    VeskKit::PaneNavigationController* stack(const QString& key) const { return stacks_.value(key); }
    int panesPerScreen() const { return panesPerScreen_; }

    // Shows the destination's stack, built around the page `makeRoot` gives when there is none yet, or
    // when its first page asks to be made anew (PageRoutes::renewOnShowProperty).
    // A root page of the first sidebar section sits at the wider title inset.
    VeskKit::PaneNavigationController* showStack(const QString& key, bool firstSection, const std::function<QWidget*()>& makeRoot);
    // The part of the column no pane covers, right of the last pane; empty when the panes fill it. There a
    // quiet panel says that pages opened from a pane open beside it.
    QRect freeArea() const;
    static constexpr int minimumHintWidth = 160;

    // Drops the stacks of destinations no longer in the sidebar.
    void keepOnly(const QSet<QString>& keys);

    // Opens a page as the next pane of the stack shown, after the pane that holds the keyboard focus when
    // one does (else the pane last clicked).
    void push(QWidget* page);
    // Back by one pane: scrolls to the pane before the first in sight, or, with every pane in sight,
    // closes the last one. False when the stack has a single pane.
    bool goBack();
    // Closes the pane that holds `page` (the page or one of its ancestors), with those above it, on
    // whichever stack it stands, shown or not. A stack's first page stays; false when nothing closed.
    bool pop(const QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The shown stack's strip moving or growing moves the free area.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyPanesPerScreen();

    QHash<QString, VeskKit::PaneNavigationController*> stacks_;
    int panesPerScreen_ = 2;
};

} // namespace Tolva
