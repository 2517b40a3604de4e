#pragma once

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace VeskKitCore {

enum class Edge { top = 1, leading = 2, bottom = 4, trailing = 8 };
Q_DECLARE_FLAGS(Edges, Edge)
Q_DECLARE_OPERATORS_FOR_FLAGS(Edges)
inline constexpr Edges allEdges = Edges(Edge::top) | Edge::leading | Edge::bottom | Edge::trailing;

struct EdgeInsets {
    double top = 0.0;
    double leading = 0.0;
    double bottom = 0.0;
    double trailing = 0.0;
    bool operator==(const EdgeInsets&) const = default;
};

struct PinOptions {
    bool toMargins = false; // the parent's contents rectangle instead of its whole rectangle
    Edges leftOut;
    EdgeInsets insets;
    // Used instead of the insets when these are all zero: half the height at top and bottom, half the
    // width at the sides.
    QSizeF padding{0.0, 0.0};
};

// Where a pinned view goes inside its container. A pinned edge lies at the container's edge moved in by
// its inset (outwards for a negative one). On an axis with one edge pinned the view keeps its preferred
// length; with none it keeps its current place. Leading is left in a left-to-right layout.
QRect pinnedGeometry(const QRect& container, const QRect& current, const QSize& preferred, Edges pinned,
                     const EdgeInsets& insets, Qt::LayoutDirection direction);

// Keeps a view's edges on its parent's while the parent changes size or margins. It belongs to the view
// and ends when the view leaves its parent. A view managed by a layout should not be pinned.
class EdgePin : public QObject {
public:
    EdgePin(QWidget* view, QWidget* container, bool toMargins, Edges pinned, EdgeInsets insets);

    Edges pinnedEdges() const { return pinned_; }
    bool pinsToMargins() const { return toMargins_; }
    const EdgeInsets& insets() const { return insets_; }
    void setInsets(const EdgeInsets& insets);

    // Places the view now.
    void update();
    // Stops following the parent and goes away.
    void retire();
    bool isRetired() const { return retired_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> view_;
    QPointer<QWidget> container_;
    bool toMargins_;
    Edges pinned_;
    EdgeInsets insets_;
    bool retired_ = false;
};

// Pins the view to its parent as the options say, replacing an earlier pin of the view; nullptr (and
// nothing done) for a view without parent.
EdgePin* pinToSuperview(QWidget* view, const PinOptions& options = {});
// The view's pin, if it has one.
EdgePin* edgePin(const QWidget* view);

} // namespace VeskKitCore
