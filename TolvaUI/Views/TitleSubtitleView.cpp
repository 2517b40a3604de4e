/*
 * Shows a title over a subtitle and passes texts, colours and alignment on to two scrolling
 * labels. The labels hold the texts themselves, and whether there is a subtitle is kept only as
 * the second label's hidden flag, which setSubtitle() writes and subtitle() reads. Fonts are set
 * at construction and again when the application font changes.
 */
#include "TolvaUI/Views/TitleSubtitleView.h"

#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Views/MarqueeLabel.h"

#include <QEvent>
#include <QVBoxLayout>

namespace Tolva {

TitleSubtitleView::TitleSubtitleView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    titleLabel_ = new MarqueeLabel(this);
    subtitleLabel_ = new MarqueeLabel(this);
    layout->addWidget(titleLabel_);
    layout->addWidget(subtitleLabel_);
    titleLabel_->setScrollRate(36.0);
    titleLabel_->setTextColor(PlayerUI::Colors::white100());
    subtitleLabel_->setScrollRate(36.0);
    subtitleLabel_->setTextColor(PlayerUI::Colors::white50());
    followReduceMotion(titleLabel_);
    followReduceMotion(subtitleLabel_);
    applyFonts();
}

QString TitleSubtitleView::title() const
{
    return titleLabel_->text();
}

void TitleSubtitleView::setTitle(const QString& title)
{
    titleLabel_->setText(title);
}

std::optional<QString> TitleSubtitleView::subtitle() const
{
    // isHidden() tells the label's own flag, not whether it is on screen, so a subtitle that was
    // set is still returned while the window is not shown.
    if (subtitleLabel_->isHidden())
        return std::nullopt;
    return subtitleLabel_->text();
}

void TitleSubtitleView::setSubtitle(const std::optional<QString>& subtitle)
{
    subtitleLabel_->setText(subtitle.value_or(QString()));
    // The layout leaves out a hidden label together with its spacing, so the view's preferred
    // height shrinks to the title alone.
    subtitleLabel_->setHidden(!subtitle.has_value());
}

void TitleSubtitleView::setTextAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    titleLabel_->setAlignment(alignment);
    subtitleLabel_->setAlignment(alignment);
}

void TitleSubtitleView::applyFonts()
{
    titleLabel_->setFont(TypeStyles::regular13().font());
    subtitleLabel_->setFont(TypeStyles::regular11().font());
}

void TitleSubtitleView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The labels carry fonts of their own, so these are fetched again to take up what the type
    // styles give for the new application font.
    if (event->type() == QEvent::ApplicationFontChange)
        applyFonts();
}

} // namespace Tolva
