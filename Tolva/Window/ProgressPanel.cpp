#include "Tolva/Window/ProgressPanel.h"

#include "TolvaUI/Controls/ProgressCircleView.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

namespace {

// The quarter arc drawn for work of unknown length: no timer turns it.
constexpr double unknownLengthArc = 0.25;

} // namespace

ProgressPanel::ProgressPanel(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), subtitle_(new QLabel(this)), ring_(new ProgressCircleView(this)),
      checkmark_(new QLabel(this)), button_(new QToolButton(this))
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
    button_->hide();
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->addWidget(ring_);
    row->addWidget(checkmark_);
    row->addLayout(texts, 1);
    row->addWidget(button_);
    setFixedSize(280, 44);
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
    checkmark_->hide();
    ++completion_;
    prominent_ = event.isProminent;
    determinate_ = event.isDeterminate;
    updateIndicators();
    delete button_->menu();
    if (event.menu) {
        button_->setMenu(VeskKitCore::uiMenu(*event.menu, button_));
        button_->show();
    } else {
        button_->setMenu(nullptr);
        button_->hide();
    }
    themeDidChange();
}

void ProgressPanel::present(bool stashed)
{
    if (presented_)
        return;
    presented_ = true;
    stashed_ = stashed;
    updateVisibility();
}

void ProgressPanel::setStashed(bool stashed)
{
    stashed_ = stashed;
    updateVisibility();
}

void ProgressPanel::showCompletion(double seconds, std::function<void()> then)
{
    if (!presented_) {
        if (then)
            then();
        return;
    }
    const std::uint64_t token = ++completion_;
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

void ProgressPanel::hideAway(double)
{
    presented_ = false;
    updateVisibility();
}

void ProgressPanel::finishHiding()
{
    stashed_ = false;
    hide();
}

void ProgressPanel::setProgress(double fraction, bool animated)
{
    progress_ = std::clamp(fraction, 0.0, 1.0);
    if (determinate_)
        ring_->setProgress(progress_, animated);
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
    setStyleSheet(QStringLiteral("#progressPanel { background: %1; border-radius: 10px; border: 1px solid %2; }"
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

void ProgressPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (presented_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
    else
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
