#pragma once

#include "VeskKitCoreUI/ViewPinning.h"

#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <vector>

namespace Tolva {

// The row of tab titles with a rounded selection mask that follows the pages, and a badge on the last
// title. Each shown title has a named place of its own over it (a child that takes no click itself, so
// presses and drags reach the row), which screen readers and anything that finds controls by name read.
// A click on a title selects it; a drag along the row moves the mask and selects the title it is
// let go on. When the row is wider than the strip, the titles before the last that do not fit are left
// out and the last one opens a menu of them (and of itself); a page left out has the mask on the last
// title. Mask and labels stay inside the strip. GUI thread only.
class CompactTabIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CompactTabIndicator(QWidget* parent = nullptr);

    QStringList titles() const { return titles_; }
    void setTitles(const QStringList& titles);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index) { selectedIndex_ = index; }
    // Moves the mask to a (fractional) title position.
    void updateSelectionMask(double position, bool animated);
    double selectionPosition() const { return position_; }
    VeskKitCore::EdgeInsets selectionMaskInsets() const { return maskInsets_; }
    void setSelectionMaskInsets(const VeskKitCore::EdgeInsets& insets);
    double selectionMaskCornerRadius() const { return maskRect(position_).height() / 2.0; }
    bool shouldBadgeMore = false;
    void updateBadge();
    bool isBadgeShown() const { return badgeShown_; }
    void setTintColor(const QColor& color);
    QColor tintColor() const { return tint_; }

    // The titles' row, as wide as all its labels.
    double labelContainerWidth() const;
    // Where a title is drawn; a title left out answers with the last title's place.
    QRectF labelRect(int index) const;
    // The badge's dot: 5 × 5, 8 points from the top, ending 1 point inside the last title's right edge.
    QRectF badgeRect() const;
    bool isTitleShown(int index) const;
    // The titles left out of the row, in order; empty when all fit.
    QList<int> overflowTitles() const;
    // The menu of the titles left out, while it is open.
    QMenu* overflowMenu() const { return overflowMenu_; }
    QRectF maskRect(double position) const;
    int titleAt(double x) const;

    std::function<void(int index, bool byTap)> didSelect;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double labelWidth(int index) const;
    double rowWidth() const;
    double rowLeft() const;
    // The room the labels have: the strip less what the mask grows beyond them.
    double roomForLabels() const;
    void chooseShownTitles();
    void chooseShownTitlesInRow();
    void openOverflowMenu();
    std::vector<double> titleMiddles() const;
    void placeTitleNames();

    QStringList titles_;
    QList<int> shown_; // the titles in the row, in order
    std::vector<QWidget*> titleNames_; // children, one a title
    QPointer<QMenu> overflowMenu_;
    int selectedIndex_ = 0;
    double position_ = 0.0;
    VeskKitCore::EdgeInsets maskInsets_;
    bool badgeShown_ = false;
    QColor tint_ = Qt::black;
    QPointer<QVariantAnimation> animation_;
    double pressX_ = 0.0;
    double lastMoveX_ = 0.0;
    quint64 lastMoveTime_ = 0; // ms, the events' own clock
    double velocity_ = 0.0;    // points a second
    bool dragging_ = false;
};

} // namespace Tolva
