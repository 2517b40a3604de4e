#pragma once

#include <QLinearGradient>
#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;
class QWidget;

namespace Tolva {

// Which edges of scrolled content fade: the top once it is scrolled off its start, the bottom until its
// end is reached. Pure.
struct EdgeFadeState {
    bool top = false;
    bool bottom = false;
    bool operator==(const EdgeFadeState&) const = default;
};
EdgeFadeState edgeFadeState(double offset, double contentExtent, double viewExtent);
inline constexpr double edgeFadeLength = 42;
// The mask over a height: clear at each faded edge, opaque 42 points in (at most half the height).
QLinearGradient edgeFadeMask(EdgeFadeState state, double height);

// Fades the top and bottom edges of a widget's content as its scroll area scrolls, through an opacity
// mask on the widget. Content without a scroll area of its own fades at both edges. GUI thread only.
class EdgeFades : public QObject {
    Q_OBJECT
public:
    explicit EdgeFades(QWidget* content);

    // The area whose vertical scrolling decides the fades; none: both edges fade.
    void follow(QAbstractScrollArea* area);
    EdgeFadeState state() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QWidget* content_;
    QGraphicsOpacityEffect* effect_;
    QPointer<QAbstractScrollArea> area_;
    QMetaObject::Connection valueChanges_;
    QMetaObject::Connection rangeChanges_;
    EdgeFadeState state_;
};

} // namespace Tolva
