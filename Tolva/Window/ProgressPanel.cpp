#include "Tolva/Window/ProgressPanel.h"

#include "TolvaUI/Controls/ProgressCircleView.h"
#include "TolvaUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace Tolva {

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent), title_(new QLabel(this)), ring_(new ProgressCircleView(this))
{
    setObjectName(QStringLiteral("progressPanel"));
    setAttribute(Qt::WA_StyledBackground);
    title_->setTextFormat(Qt::PlainText);
    ring_->setDiameter(22);
    ring_->setFixedSize(24, 24);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(ring_);
    row->addWidget(title_, 1);
    setFixedSize(260, 44);
    setFocusPolicy(Qt::TabFocus);
    hide();
}

void ProgressPanel::show(const Event& event, bool replace)
{
    if (current_ && current_->id != event.id && !replace) {
        const bool alreadyWaiting = std::any_of(waiting_.begin(), waiting_.end(), [&event](const Event& waiting) { return waiting.id == event.id; });
        if (!alreadyWaiting)
            waiting_.push_back(event);
        return;
    }
    if (!current_ || current_->id != event.id)
        progress_ = 0;
    current_ = event;
    present();
}

void ProgressPanel::finish(const QString& id)
{
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&id](const Event& event) { return event.id == id; }),
                   waiting_.end());
    if (!current_ || current_->id != id)
        return;
    current_.reset();
    progress_ = 0;
    if (!waiting_.empty()) {
        current_ = waiting_.front();
        waiting_.pop_front();
    }
    present();
}

void ProgressPanel::setProgress(double fraction)
{
    progress_ = std::clamp(fraction, 0.0, 1.0);
    ring_->setProgress(progress_, false);
}

QStringList ProgressPanel::waitingEvents() const
{
    QStringList ids;
    for (const Event& event : waiting_)
        ids << event.id;
    return ids;
}

QString ProgressPanel::title() const
{
    return title_->text();
}

void ProgressPanel::themeDidChange()
{
    const Theme::Color colors = Theme::current().colors;
    setStyleSheet(QStringLiteral("#progressPanel { background: %1; border-radius: 10px; border: 1px solid %2; }"
                                 " #progressPanel:focus { border: 2px solid %4; }"
                                 " #progressPanel QLabel { color: %3; }")
                      .arg(colors.denseBackground().name(QColor::HexArgb), colors.separator.name(QColor::HexArgb),
                           colors.text.primary.name(QColor::HexArgb), colors.tint().name(QColor::HexArgb)));
    ring_->setProgressLineColor(colors.tint());
    ring_->setBaseCircleColor(colors.separator);
}

void ProgressPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (current_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated(current_->id);
    else
        QWidget::mouseReleaseEvent(event);
}

void ProgressPanel::keyPressEvent(QKeyEvent* event)
{
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (current_ && activates && event->modifiers() == Qt::NoModifier)
        Q_EMIT activated(current_->id);
    else
        QWidget::keyPressEvent(event);
}

void ProgressPanel::setSuppressed(bool suppressed)
{
    if (suppressed == suppressed_)
        return;
    suppressed_ = suppressed;
    present();
}

void ProgressPanel::present()
{
    if (!current_ || suppressed_) {
        hide();
        return;
    }
    themeDidChange();
    title_->setText(current_->title);
    ring_->setProgress(current_->determinate ? progress_ : 0.25, false);
    QWidget::show();
    raise();
}

} // namespace Tolva
