/*
 * Lays out, paints and handles the pointer for a row of tab titles with a sliding mask. Changes of
 * titles, insets or size first choose which titles fit; label places, hit testing, the mask and
 * the badge are then all worked out from that choice. Pointer input ends in the didSelect
 * callback, which reports the choice but leaves selectedIndex_ alone, so the owner has to set it.
 * The mask has a position of its own, a fraction between title indexes, which drags and animations
 * move independently of the selected index.
 */
#include "Tolva/Compact/CompactTabIndicator.h"

#include "Tolva/Compact/TabIndicatorMath.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {
// Added on both sides of a label, so it counts twice in a label's width; the spacing below counts
// only between neighbours.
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
    // Keeps the index valid when the list gets shorter; with no titles the inner max keeps the
    // upper bound at 0, as clamp needs a bound that is not below the lower one.
    selectedIndex_ = std::clamp(selectedIndex_, 0, std::max(0, int(titles.size()) - 1));
    chooseShownTitles();
    // A badge asked for before there were titles shows once they come.
    updateBadge();
    updateGeometry();
}

void CompactTabIndicator::setSelectionMaskInsets(const VeskKitCore::EdgeInsets& insets)
{
    maskInsets_ = insets;
    // Negative insets take room from the labels, so a change can alter which titles fit.
    chooseShownTitles();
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

double CompactTabIndicator::roomForLabels() const
{
    // Only negative insets cost room, because they grow the mask past the label. With -4 leading
    // and -6 trailing, a strip of 300 leaves 290 for the labels.
    const double grows = std::max(0.0, -maskInsets_.leading) + std::max(0.0, -maskInsets_.trailing);
    return std::max(0.0, width() - grows);
}

void CompactTabIndicator::placeTitleNames()
{
    // The name widgets are reused: only the surplus is deleted or the shortfall created, so the
    // vector matches titles_ by index before the loop below reads it.
    while (titleNames_.size() > std::size_t(titles_.size())) {
        delete titleNames_.back();
        titleNames_.pop_back();
    }
    while (titleNames_.size() < std::size_t(titles_.size())) {
        auto* name = new QWidget(this);
        name->setFocusPolicy(Qt::NoFocus);
        titleNames_.push_back(name);
    }
    const QString bullets(3, QChar(0x2022));
    for (int i = 0; i < titles_.size(); ++i) {
        QWidget* name = titleNames_[std::size_t(i)];
        // The last title's bullets stand for the More page.
        name->setAccessibleName(titles_.at(i) == bullets ? VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Settings"))
                                                         : titles_.at(i));
        name->setGeometry(labelRect(i).toAlignedRect());
        // A title left out keeps its widget, hidden; labelRect() has given it the last title's
        // place, where it would otherwise lie over that title's name.
        name->setVisible(shown_.contains(i));
    }
}

void CompactTabIndicator::chooseShownTitles()
{
    chooseShownTitlesInRow();
    placeTitleNames();
}

void CompactTabIndicator::chooseShownTitlesInRow()
{
    shown_.clear();
    const int count = int(titles_.size());
    if (count == 0)
        return;
    // A single title stays in the row even when it is wider than the room.
    if (labelContainerWidth() <= roomForLabels() || count == 1) {
        for (int i = 0; i < count; ++i)
            shown_ << i;
        return;
    }
    // The last title always stays: it opens the menu of those left out.
    double used = labelWidth(count - 1);
    // Five labels of 60 in a room of 200 need 316. The last one uses 60, the first brings it to
    // 124, the second to 188, and the third would make 252, so the row holds titles 0, 1 and 4.
    // The loop stops at the first title that does not fit, even if a later, narrower one would.
    for (int i = 0; i < count - 1; ++i) {
        const double next = used + labelSpacing + labelWidth(i);
        if (next > roomForLabels())
            break;
        used = next;
        shown_ << i;
    }
    shown_ << count - 1;
}

bool CompactTabIndicator::isTitleShown(int index) const
{
    return shown_.contains(index);
}

QList<int> CompactTabIndicator::overflowTitles() const
{
    QList<int> hidden;
    for (int i = 0; i < titles_.size(); ++i)
        if (!shown_.contains(i))
            hidden << i;
    return hidden;
}

double CompactTabIndicator::rowWidth() const
{
    double width = 0.0;
    for (int slot = 0; slot < shown_.size(); ++slot)
        width += labelWidth(shown_[slot]) + (slot > 0 ? labelSpacing : 0.0);
    return width;
}

double CompactTabIndicator::rowLeft() const
{
    const double margin = std::max(0.0, -maskInsets_.leading);
    // Centres the row, but never closer to the left edge than the mask grows, so the mask on the
    // first title is not cut off.
    return std::max(margin, (width() - rowWidth()) / 2.0);
}

QRectF CompactTabIndicator::labelRect(int index) const
{
    if (index < 0 || index >= titles_.size() || shown_.isEmpty())
        return {};
    // Slots count places in the visible row, not title indexes. With titles 0, 1 and 4 shown,
    // title 4 is in slot 2, and the absent titles 2 and 3 answer with slot 2 as well.
    const int slot = shown_.contains(index) ? int(shown_.indexOf(index)) : int(shown_.size()) - 1;
    double x = rowLeft();
    for (int i = 0; i < slot; ++i)
        x += labelWidth(shown_[i]) + labelSpacing;
    const double height = QFontMetricsF(font()).height() + 8.0;
    return {x, (this->height() - height) / 2.0, labelWidth(shown_[slot]), height};
}

QRectF CompactTabIndicator::maskRect(double position) const
{
    if (titles_.isEmpty())
        return {};
    // Position 1.25 gives low 1, high 2 and t 0.25. At the last title low and high are the same,
    // so the mask rests there, and positions past either end are held at the end.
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
    for (int i : shown_) {
        const QRectF r = labelRect(i);
        // Zero inside a label, otherwise the gap to its nearer edge. The strict comparison below
        // lets the left label win a tie.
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
    // A running spring has to stop first, or its next step would overwrite the position set here.
    // The new move then starts from wherever the mask had got to.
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
    for (int i : shown_)
        painter.drawText(labelRect(i), Qt::AlignCenter, titles_.at(i));
    if (badgeShown_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint_);
        painter.drawEllipse(badgeRect());
    }
}

// Anchored to the last title, which is in the row whenever there are titles, so the dot stays
// visible when others are left out.
QRectF CompactTabIndicator::badgeRect() const
{
    if (titles_.isEmpty())
        return {};
    constexpr double side = 5.0;
    return {labelRect(int(titles_.size()) - 1).right() - 1.0 - side, 8.0, side, side};
}

std::vector<double> CompactTabIndicator::titleMiddles() const
{
    std::vector<double> middles;
    for (int i = 0; i < titles_.size(); ++i)
        middles.push_back(labelRect(i).center().x());
    return middles;
}

void CompactTabIndicator::mousePressEvent(QMouseEvent* event)
{
    pressX_ = event->position().x();
    lastMoveX_ = pressX_;
    lastMoveTime_ = event->timestamp();
    velocity_ = 0.0;
    dragging_ = false;
    event->accept();
}

void CompactTabIndicator::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    // The threshold only starts a drag. Once begun it goes on, even if the pointer comes back
    // close to where it was pressed.
    if (!dragging_ && std::abs(x - pressX_) < dragThreshold)
        return;
    dragging_ = true;
    // The speed of the last move, for the flick at the end.
    if (event->timestamp() > lastMoveTime_)
        velocity_ = (x - lastMoveX_) * 1000.0 / double(event->timestamp() - lastMoveTime_);
    lastMoveX_ = x;
    lastMoveTime_ = event->timestamp();
    // The mask follows the pointer between the titles' middles.
    const std::vector<double> middles = titleMiddles();
    if (!middles.empty())
        updateSelectionMask(TabIndicatorMath::progressAtX(middles, x), false);
}

void CompactTabIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = titleAt(event->position().x());
    if (index < 0)
        return;
    // Read before the flag is cleared, since the rest of the method depends on which gesture it
    // was.
    const bool byTap = !dragging_;
    dragging_ = false;
    if (!byTap) {
        // A drag lands where it was let go, carried on by a fast flick.
        const std::vector<double> middles = titleMiddles();
        const int count = int(middles.size());
        // The mean distance between neighbouring middles: five titles from 50 to 250 give 50. A
        // single title has no neighbour and gives 0.
        const double step = count > 1 ? (middles.back() - middles.front()) / (count - 1) : 0.0;
        const double progress = TabIndicatorMath::progressAtX(middles, event->position().x());
        const int target = TabIndicatorMath::indexForProgress(progress + TabIndicatorMath::flickMomentum(velocity_, step, count), count);
        updateSelectionMask(target, true);
        if (didSelect)
            didSelect(target, false);
        return;
    }
    // titleAt() answers with the nearest title even for a point between labels, so a tap must also
    // lie inside the label to count.
    if (byTap && !labelRect(index).contains(event->position()))
        return;
    if (byTap && index == titles_.size() - 1 && !overflowTitles().isEmpty())
        return openOverflowMenu();
    if (didSelect)
        didSelect(index, byTap);
}

void CompactTabIndicator::resizeEvent(QResizeEvent*)
{
    chooseShownTitles();
}

void CompactTabIndicator::openOverflowMenu()
{
    if (overflowMenu_)
        overflowMenu_->close();
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing; the
    // QPointer overflowMenu_ then becomes null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QList<int> entries = overflowTitles();
    // The last title's tap opens this menu instead of selecting, so its own page needs an entry
    // here to be reachable by a tap.
    entries << int(titles_.size()) - 1;
    for (int index : entries) {
        // The last title is the bullets of the More page: the menu names it.
        const bool more = index == titles_.size() - 1 && titles_.at(index) == QString(3, QChar(0x2022));
        QAction* action = menu->addAction(
            more ? VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Settings")) : titles_.at(index));
        action->setCheckable(true);
        action->setChecked(index == selectedIndex_);
        connect(action, &QAction::triggered, this, [this, index] {
            if (didSelect)
                didSelect(index, true);
        });
    }
    overflowMenu_ = menu;
    const QRectF last = labelRect(int(titles_.size()) - 1);
    // Passing the last action places that entry, the last title's own, at the title's corner, with
    // the left-out titles above it.
    menu->popup(mapToGlobal(QPoint(int(last.left()), int(last.top()))), menu->actions().constLast());
}

} // namespace Tolva
