#include "Tolva/Window/ProgressPanel.h"

#include "TolvaUI/Controls/ProgressCircleView.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {

// The quarter arc drawn for work of unknown length: no timer turns it.
constexpr double unknownLengthArc = 0.25;

} // namespace

ProgressPanel::ProgressPanel(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), subtitle_(new QLabel(this)), ring_(new ProgressCircleView(this)),
      checkmark_(new QLabel(this)), button_(new QToolButton(this)), details_(new QWidget(this)),
      fade_(new QGraphicsOpacityEffect(details_)), opening_(new QVariantAnimation(this)), sinking_(new QVariantAnimation(this)),
      pressing_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("progressPanel"));
    setAttribute(Qt::WA_StyledBackground);
    // Titles may carry a device's or a file's name: shown, never read as markup.
    title_->setTextFormat(Qt::PlainText);
    subtitle_->setTextFormat(Qt::PlainText);
    ring_->setDiameter(22);
    ring_->setFixedSize(24, 24);
    checkmark_->setFixedSize(24, 24);
    checkmark_->setAlignment(Qt::AlignCenter);
    checkmark_->hide();
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setAutoRaise(true);
    button_->setToolTip(VeskKitCore::localizedString("More", "Localizable"));
    button_->hide();
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    auto* detailRow = new QHBoxLayout(details_);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->addLayout(texts, 1);
    detailRow->addWidget(button_);
    auto* row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(10, 4, 10, 4);
    row->addWidget(ring_);
    row->addWidget(checkmark_);
    row->addWidget(details_, 1);
    details_->hide();
    fade_->setOpacity(0);
    fade_->setEnabled(false);
    details_->setGraphicsEffect(fade_);
    resize(collapsedWidth, panelHeight);
    opening_->setObjectName(QStringLiteral("opening"));
    sinking_->setObjectName(QStringLiteral("sinking"));
    pressing_->setObjectName(QStringLiteral("pressing"));
    for (QVariantAnimation* animation : {opening_, sinking_, pressing_})
        connect(animation, &QVariantAnimation::valueChanged, this, [this, animation](const QVariant& value) {
            (animation == opening_ ? openness_ : animation == sinking_ ? sunk_ : scale_) = value.toDouble();
            relayout();
        });
    setFocusPolicy(Qt::TabFocus);
    subtitle_->hide();
    hide();
}

void ProgressPanel::apply(const ProgressEvent& event)
{
    TOLVA_ASSERT_MAIN_THREAD();
    title_->setText(event.title);
    subtitle_->setText(event.subtitle.value_or(QString()));
    subtitle_->setVisible(event.subtitle.has_value());
    // Folded to its ring the texts are hidden: a screen reader still says what the panel is about.
    setAccessibleName(event.title);
    setAccessibleDescription(event.subtitle.value_or(QString()));
    checkmark_->hide();
    ++completion_;
    prominent_ = event.isProminent;
    determinate_ = event.isDeterminate;
    updateIndicators();
    delete button_->menu();
    if (event.menu) {
        button_->setMenu(VeskKitCore::uiMenu(*event.menu, button_));
        // An icon alone: a screen reader says whose menu it opens, as another window may have a More too.
        button_->setAccessibleName(event.title + QStringLiteral(", ") + button_->toolTip());
        button_->show();
    } else {
        button_->setMenu(nullptr);
        button_->hide();
    }
    themeDidChange();
    expandTemporarily();
}

void ProgressPanel::present(bool stashed)
{
    if (presented_)
        return;
    presented_ = true;
    stashed_ = stashed;
    expanded_ = false;
    opening_->stop();
    openness_ = 0;
    sunk_ = 1;
    relayout();
    updateVisibility();
    if (!stashed_)
        sink(0, springMs);
    expandTemporarily();
}

void ProgressPanel::setStashed(bool stashed)
{
    const bool rising = stashed_ && !stashed;
    stashed_ = stashed;
    updateVisibility();
    if (rising && presented_) {
        sunk_ = 1;
        sink(0, springMs);
    }
}

void ProgressPanel::setAnchor(QPoint bottomRight)
{
    anchor_ = bottomRight;
    relayout();
}

bool ProgressPanel::isAnimating() const
{
    return std::ranges::any_of(std::initializer_list<const QVariantAnimation*>{opening_, sinking_, pressing_},
                               [](const QVariantAnimation* animation) { return animation->state() == QAbstractAnimation::Running; });
}

void ProgressPanel::toggleExpanded()
{
    setExpanded(!expanded_);
}

void ProgressPanel::setExpanded(bool expanded)
{
    ++expansion_;
    if (expanded == expanded_ && opening_->state() != QAbstractAnimation::Running)
        return;
    expanded_ = expanded;
    opening_->stop();
    opening_->setDuration(expansionMs);
    opening_->setEasingCurve(QEasingCurve::OutCubic);
    opening_->setStartValue(openness_);
    opening_->setEndValue(expanded ? 1.0 : 0.0);
    opening_->start();
}

void ProgressPanel::expandTemporarily()
{
    if (!prominent_ || expanded_ || !presented_)
        return;
    setExpanded(true);
    QPointer<ProgressPanel> self(this);
    VeskKitCore::delay(expansionSeconds, [self, token = expansion_] {
        if (self && self->expansion_ == token && self->presented_)
            self->setExpanded(false);
    });
}

void ProgressPanel::sink(double to, int ms)
{
    sinking_->stop();
    sinking_->setDuration(std::max(ms, 1));
    sinking_->setEasingCurve(to > sunk_ ? QEasingCurve::InBack : QEasingCurve::OutBack);
    sinking_->setStartValue(sunk_);
    sinking_->setEndValue(to);
    sinking_->start();
}

void ProgressPanel::press(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    pressing_->stop();
    pressing_->setDuration(pressed ? pressMs : releaseMs);
    pressing_->setEasingCurve(pressed ? QEasingCurve::OutCubic : QEasingCurve::OutBack);
    pressing_->setStartValue(scale_);
    pressing_->setEndValue(pressed ? pressScale : 1.0);
    pressing_->start();
}

void ProgressPanel::relayout()
{
    const double fullWidth = collapsedWidth + (expandedWidth - collapsedWidth) * openness_;
    // The texts fade in as the pill widens and out as it narrows. The effect costs a pass of its own, so it
    // is on only while the fade is partial.
    details_->setVisible(openness_ > 0);
    fade_->setOpacity(openness_);
    fade_->setEnabled(openness_ > 0 && openness_ < 1);
    const int below = parentWidget() ? std::max(parentWidget()->height() - anchor_.y() + panelHeight, panelHeight) : panelHeight;
    // A press shrinks it about its own centre.
    const QPointF centre(anchor_.x() - fullWidth / 2, anchor_.y() - panelHeight / 2.0 + below * sunk_);
    const QSizeF size(fullWidth * scale_, panelHeight * scale_);
    setGeometry(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect());
}

void ProgressPanel::showCompletion(double seconds, std::function<void()> then)
{
    if (!presented_) {
        if (then)
            then();
        return;
    }
    const std::uint64_t token = ++completion_;
    setExpanded(false);
    ring_->hide();
    checkmark_->show();
    title_->setText(VeskKitCore::localizedString(QStringLiteral("Import.Progress.AllDone"), QStringLiteral("Import")));
    QPointer<ProgressPanel> self(this);
    VeskKitCore::delay(seconds, [self, token, then = std::move(then)] {
        if (!self || self->completion_ != token)
            return;
        self->checkmark_->hide();
        if (then)
            then();
    });
}

bool ProgressPanel::isShowingCompletion() const
{
    return !checkmark_->isHidden();
}

void ProgressPanel::hideAway(double seconds)
{
    presented_ = false;
    setExpanded(false);
    // In a window it stays in sight while it sinks below it; the display ends the hiding.
    if (!stashed_ && !isHidden() && parentWidget())
        sink(1, static_cast<int>(seconds * 1000));
    else
        updateVisibility();
}

void ProgressPanel::finishHiding()
{
    stashed_ = false;
    opening_->stop();
    sinking_->stop();
    pressing_->stop();
    pressed_ = false;
    scale_ = 1;
    hide();
}

void ProgressPanel::setProgress(double fraction, bool animated)
{
    progress_ = std::clamp(fraction, 0.0, 1.0);
    if (determinate_)
        ring_->setProgress(progress_, animated);
}

double ProgressPanel::detailsOpacity() const
{
    return details_->isHidden() ? 0.0 : fade_->opacity();
}

QString ProgressPanel::title() const
{
    return title_->text();
}

void ProgressPanel::updateIndicators()
{
    ring_->setVisible(true);
    ring_->setProgress(determinate_ ? progress_ : unknownLengthArc, false);
}

void ProgressPanel::updateVisibility()
{
    if (!presented_ || stashed_) {
        hide();
        return;
    }
    QWidget::show();
    raise();
}

void ProgressPanel::themeDidChange()
{
    const Theme::Color colors = Theme::current().colors;
    setStyleSheet(QStringLiteral("#progressPanel { background: %1; border-radius: 22px; border: 1px solid %2; }"
                                 " #progressPanel:focus { border: 2px solid %4; }"
                                 " #progressPanel QLabel { color: %3; }")
                      .arg(colors.denseBackground().name(QColor::HexArgb), colors.separator.name(QColor::HexArgb),
                           colors.text.primary.name(QColor::HexArgb), colors.tint().name(QColor::HexArgb)));
    subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.text.tertiary.name(QColor::HexArgb)));
    ring_->setProgressLineColor(colors.tint());
    ring_->setBaseCircleColor(colors.separator);
    // The confirmation's green stays the same in every theme.
    checkmark_->setPixmap(VeskKit::symbolIcon(QStringLiteral("checkmark"), QColor::fromRgbF(0, 0.761f, 0), 17).pixmap(20, 20));
    button_->setIcon(VeskKit::symbolIcon(QStringLiteral("ellipsis"), colors.text.secondary, 15));
}

void ProgressPanel::mousePressEvent(QMouseEvent* event)
{
    if (presented_ && event->button() == Qt::LeftButton)
        press(true);
    else
        QWidget::mousePressEvent(event);
}

void ProgressPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = pressed_;
    press(false);
    if (presented_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        toggleExpanded();
        Q_EMIT activated();
    }
    else if (!wasPressed)
        QWidget::mouseReleaseEvent(event);
}

void ProgressPanel::keyPressEvent(QKeyEvent* event)
{
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (presented_ && activates && event->modifiers() == Qt::NoModifier)
        Q_EMIT activated();
    else
        QWidget::keyPressEvent(event);
}

} // namespace Tolva
