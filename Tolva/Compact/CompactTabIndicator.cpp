#include "Tolva/Compact/CompactTabIndicator.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "VeskKit/Motion/Animator.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {
constexpr double labelPadding = 12.0;
constexpr double labelSpacing = 4.0;
constexpr double dragThreshold = 6.0;
} // namespace

CompactTabIndicator::CompactTabIndicator(QWidget* parent) : QWidget(parent)
{
    setFont(TypeStyles::medium15().font());
    setAttribute(Qt::WA_Hover);
}

void CompactTabIndicator::setTitles(const QStringList& titles)
{
    titles_ = titles;
    selectedIndex_ = std::clamp(selectedIndex_, 0, std::max(0, int(titles.size()) - 1));
    updateGeometry();
    update();
}

void CompactTabIndicator::setSelectionMaskInsets(const VeskKitCore::EdgeInsets& insets)
{
    maskInsets_ = insets;
    update();
}

void CompactTabIndicator::setTintColor(const QColor& color)
{
    tint_ = color;
    update();
}

void CompactTabIndicator::updateBadge()
{
    badgeShown_ = shouldBadgeMore && !titles_.isEmpty();
    update();
}

double CompactTabIndicator::labelWidth(int index) const
{
    return QFontMetricsF(font()).horizontalAdvance(titles_.at(index)) + 2 * labelPadding;
}

double CompactTabIndicator::labelContainerWidth() const
{
    double width = 0.0;
    for (int i = 0; i < titles_.size(); ++i)
        width += labelWidth(i) + (i > 0 ? labelSpacing : 0.0);
    return width;
}

double CompactTabIndicator::rowLeft() const
{
    return std::max(0.0, (width() - labelContainerWidth()) / 2.0);
}

QRectF CompactTabIndicator::labelRect(int index) const
{
    if (index < 0 || index >= titles_.size())
        return {};
    double x = rowLeft();
    for (int i = 0; i < index; ++i)
        x += labelWidth(i) + labelSpacing;
    const double height = QFontMetricsF(font()).height() + 8.0;
    return {x, (this->height() - height) / 2.0, labelWidth(index), height};
}

QRectF CompactTabIndicator::maskRect(double position) const
{
    if (titles_.isEmpty())
        return {};
    const double clamped = std::clamp(position, 0.0, double(titles_.size() - 1));
    const int low = int(std::floor(clamped));
    const int high = std::min(low + 1, int(titles_.size()) - 1);
    const double t = clamped - low;
    const QRectF a = labelRect(low);
    const QRectF b = labelRect(high);
    const QRectF r(VeskKit::mix(a.left(), b.left(), t), a.top(), VeskKit::mix(a.width(), b.width(), t), a.height());
    // Negative insets grow the mask beyond the label.
    return r.adjusted(maskInsets_.leading, maskInsets_.top, -maskInsets_.trailing, -maskInsets_.bottom);
}

int CompactTabIndicator::titleAt(double x) const
{
    int nearest = -1;
    double best = 1e9;
    for (int i = 0; i < titles_.size(); ++i) {
        const QRectF r = labelRect(i);
        const double distance = x < r.left() ? r.left() - x : x > r.right() ? x - r.right() : 0.0;
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

void CompactTabIndicator::updateSelectionMask(double position, bool animated)
{
    if (animation_)
        animation_->stop();
    const double from = position_;
    if (!animated) {
        position_ = position;
        update();
        return;
    }
    QPointer<CompactTabIndicator> self(this);
    animation_ = VeskKit::animateSpring(this, 0.3, 1.0, [self, from, position](double progress) {
        if (!self)
            return;
        self->position_ = VeskKit::mix(from, position, progress);
        self->update();
    });
}

QSize CompactTabIndicator::sizeHint() const
{
    return {int(std::ceil(labelContainerWidth())), 36};
}

void CompactTabIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!titles_.isEmpty()) {
        const QRectF mask = maskRect(position_);
        QColor fill = tint_;
        fill.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(mask, mask.height() / 2.0, mask.height() / 2.0);
    }
    painter.setPen(tint_);
    for (int i = 0; i < titles_.size(); ++i)
        painter.drawText(labelRect(i), Qt::AlignCenter, titles_.at(i));
    if (badgeShown_) {
        const QRectF last = labelRect(int(titles_.size()) - 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 59, 48));
        painter.drawEllipse(QPointF(last.right() - 6.0, last.top() + 6.0), 3.5, 3.5);
    }
}

void CompactTabIndicator::mousePressEvent(QMouseEvent* event)
{
    pressX_ = event->position().x();
    dragging_ = false;
    event->accept();
}

void CompactTabIndicator::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (!dragging_ && std::abs(x - pressX_) < dragThreshold)
        return;
    dragging_ = true;
    const int index = titleAt(x);
    if (index >= 0)
        updateSelectionMask(index, false);
}

void CompactTabIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = titleAt(event->position().x());
    if (index < 0)
        return;
    const bool byTap = !dragging_;
    dragging_ = false;
    if (byTap && !labelRect(index).contains(event->position()))
        return;
    if (didSelect)
        didSelect(index, byTap);
}

} // namespace Tolva
