/*
 * Lays out and colours an inline notice. The constructor creates the parts once, and the setters
 * store a value and then refresh what depends on it: updateContent() decides which parts show and
 * how far apart they stand, and themeDidChange() recolours them. The platter colour worked out
 * there is kept until paintEvent() fills the background with it. Clicks look up the stored actions
 * and pass them the notice itself.
 */
#include "TolvaUI/Views/ContextualMessage.h"

#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Controls/HighlightEffectButton.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/DeviceTraits.h"

#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Text/StringUtilities.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {
bool isBlank(const std::optional<QString>& text)
{
    // The qualified name matters: a plain isBlank(*text) would turn the string back into an
    // optional and call this function without end.
    return !text || VeskKitCore::isBlank(*text);
}

} // namespace

ContextualMessage::ContextualMessage(QWidget* parent)
    : QWidget(parent), cornerRadius_(DeviceTraits::current().isDesktop ? 16.0 : 20.0)
{
    // The parts are children of the notice and are deleted with it; the nested layouts pass to the
    // outer one when added.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    mainStack_ = outer;
    auto* contentRow = new QHBoxLayout;
    contentStack_ = contentRow;
    leftSpacer_ = new QWidget(this);
    leftSpacer_->setFixedWidth(4);
    rightSpacer_ = new QWidget(this);
    rightSpacer_->setFixedWidth(4);
    iconView_ = new QLabel(this);
    iconView_->setFixedSize(20, 20);
    titleLabel_ = new QLabel(this);
    // Without this the label would guess the format and could render markup found in a title.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setWordWrap(true);
    bodyLabel_ = new QLabel(this);
    bodyLabel_->setTextFormat(Qt::PlainText);
    bodyLabel_->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(titleLabel_);
    texts->addWidget(bodyLabel_);
    closeButton_ = new QToolButton(this);
    closeButton_->setAutoRaise(true);
    closeButton_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Close")));
    contentRow->addWidget(leftSpacer_);
    contentRow->addWidget(iconView_, 0, Qt::AlignTop);
    // The stretch gives spare width to the texts, which keeps the close button at the far edge.
    contentRow->addLayout(texts, 1);
    contentRow->addWidget(closeButton_, 0, Qt::AlignTop);
    contentRow->addWidget(rightSpacer_);
    outer->addLayout(contentRow);
    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(10);
    secondaryButton_ = new HighlightEffectButton(this);
    primaryButton_ = new HighlightEffectButton(this);
    buttonRow_->addWidget(secondaryButton_);
    buttonRow_->addWidget(primaryButton_);
    outer->addLayout(buttonRow_);

    QPointer<ContextualMessage> weak(this);
    // The handlers read the stored action at click time, so replacing or clearing one needs no new
    // connection, and an empty one does nothing.
    connect(closeButton_, &QToolButton::clicked, this, [weak] {
        if (weak && weak->dismissAction)
            weak->dismissAction(*weak);
    });
    connect(primaryButton_, &QPushButton::clicked, this, [weak] {
        if (weak && weak->primary_ && weak->primary_->action)
            weak->primary_->action(*weak);
    });
    connect(secondaryButton_, &QPushButton::clicked, this, [weak] {
        if (weak && weak->secondary_ && weak->secondary_->action)
            weak->secondary_->action(*weak);
    });
    secondaryButton_->highlightedAlpha = 0.6;
    primaryButton_->highlightedAlpha = 0.6;
    // These calls touch the parts made above and must stay after them. With nothing set yet, they
    // leave the close button as the one visible part.
    updateCornerRadius();
    updateContent();
    applyFonts();
    themeDidChange();
}

void ContextualMessage::setTitle(const std::optional<QString>& title)
{
    title_ = title;
    updateContent();
    titleLabel_->setText(title.value_or(QString()));
}

void ContextualMessage::setBody(const std::optional<QString>& body)
{
    body_ = body;
    updateContent();
    bodyLabel_->setText(body.value_or(QString()));
}

void ContextualMessage::setIcon(const QString& name)
{
    icon_ = name;
    updateContent();
    // The pixmap is made in themeDidChange(), so without this call a new icon name would show the
    // old picture or none.
    themeDidChange();
}

void ContextualMessage::setShowsCloseButton(bool shows)
{
    showsCloseButton_ = shows;
    updateContent();
}

void ContextualMessage::setPrimaryCTA(const std::optional<CallToAction>& cta)
{
    primary_ = cta;
    updateContent();
    // Clearing the call to action leaves the old text on a button that updateContent() has just
    // hidden.
    if (cta)
        primaryButton_->setText(cta->title);
}

void ContextualMessage::setSecondaryCTA(const std::optional<CallToAction>& cta)
{
    secondary_ = cta;
    updateContent();
    if (cta)
        secondaryButton_->setText(cta->title);
}

void ContextualMessage::setCompact(bool compact)
{
    compact_ = compact;
    leftSpacer_->setHidden(compact);
    rightSpacer_->setHidden(compact);
    contentStack_->setSpacing(compact ? 5 : 10);
}

void ContextualMessage::setBottomMargin(double margin)
{
    QMargins margins = mainStack_->contentsMargins();
    // Replaces the margin instead of adding to the last one, so repeated calls do not pile up. The
    // fraction is dropped: 10.7 gives 10 + 14 = 24.
    margins.setBottom(static_cast<int>(margin) + 14);
    mainStack_->setContentsMargins(margins);
}

void ContextualMessage::setPlatterBackgroundColor(const std::optional<QColor>& color)
{
    platterBackground_ = color;
    themeDidChange();
}

void ContextualMessage::setUsesWhiteCTA(bool white)
{
    usesWhiteCTA_ = white;
    themeDidChange();
}

void ContextualMessage::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    updateCornerRadius();
}

void ContextualMessage::updateCornerRadius()
{
    // The buttons' corners are 8 tighter than the platter's, so a platter of 16 gives 8 and one of
    // 20 gives 12.
    secondaryButton_->setCornerRadius(cornerRadius_ - 8.0);
    primaryButton_->setCornerRadius(cornerRadius_ - 8.0);
    update();
}

// Sets visibility and spacing from the stored values alone, so those must be assigned before the
// call. Texts and colours are left to the callers. A title or body that is absent or blank takes
// its label out of the layout.
void ContextualMessage::updateContent()
{
    titleLabel_->setHidden(isBlank(title_));
    bodyLabel_->setHidden(isBlank(body_));
    iconView_->setHidden(icon_.isEmpty());
    closeButton_->setHidden(!showsCloseButton_);
    contentStack_->setSpacing(showsCloseButton_ || !icon_.isEmpty() ? 10 : 5);
    // A single call to action is enough for the wider gap above the button row.
    mainStack_->setSpacing(primary_ || secondary_ ? 15 : 5);
    primaryButton_->setHidden(!primary_);
    secondaryButton_->setHidden(!secondary_);
}

int ContextualMessage::contentSpacing() const
{
    return contentStack_->spacing();
}

int ContextualMessage::mainSpacing() const
{
    return mainStack_->spacing();
}

void ContextualMessage::applyFonts()
{
    titleLabel_->setFont(TypeStyles::medium15().font());
    bodyLabel_->setFont(TypeStyles::regular13b().font());
    secondaryButton_->setFont(TypeStyles::secondaryMedium15().font());
    primaryButton_->setFont(TypeStyles::secondaryMedium15().font());
}

void ContextualMessage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Setting the children's fonts sends no font change back to this widget, so this does not
    // loop.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        applyFonts();
}

namespace {

// WCAG relative luminance, for telling which of two text colours reads better on a fill.
double luminance(const QColor& color)
{
    // Undoes the sRGB curve, since the weights below apply to linear light. Alpha plays no part.
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the arguments does not matter. Equal colours give 1, black and white give 1.05
    // / 0.05 = 21, and the added 0.05 keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The theme's base colour on the tint, unless its opposite reads better there (black on the tint of a
// dark theme would not).
QColor readableOn(const QColor& fill, const QColor& preferred, const QColor& other)
{
    // A tie keeps the preferred colour. On pure yellow, with a luminance of about 0.93, white
    // reaches only about 1.07 and black about 19.6, so a preferred white gives way to black.
    return contrast(fill, other) > contrast(fill, preferred) ? other : preferred;
}

} // namespace

void ContextualMessage::themeDidChange()
{
    // The palette may come from a custom theme, but the tint used for the buttons below is the
    // process-wide one in either case.
    const Theme theme = effectiveTheme();
    const auto& c = theme.colors;
    platter_ = platterBackground_.value_or(c.alternateCellBackground);
    auto colour = [](QLabel* label, const QColor& color) {
        // Changes one role in a copy, so the label's other colours stay as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    colour(titleLabel_, c.text.primary);
    // On a platter colour of its own the notice uses the primary text colour with its alpha set to
    // 0.84, as the theme's secondary colour is meant for the theme's background.
    colour(bodyLabel_, platterBackground_ ? withAlpha(c.text.primary, 0.84) : c.text.secondary);
    // The colour is drawn into the pixmap, so a theme change needs a new one. With no icon name
    // the label is hidden and its old pixmap can stay.
    if (!icon_.isEmpty())
        iconView_->setPixmap(ModuleImages::pixmap(icon_, QSizeF(20, 20), devicePixelRatioF(), c.text.tertiary));
    closeButton_->setIcon(QIcon(ModuleImages::pixmap(QStringLiteral("xmark"), QSizeF(14, 14), devicePixelRatioF(),
                                                     c.text.tertiary)));
    secondaryButton_->setBackgroundColor(c.contentBackground);
    secondaryButton_->setTitleColor(Theme::tintColor());
    primaryButton_->setBackgroundColor(usesWhiteCTA_ ? QColor(Qt::white) : Theme::tintColor());
    // A white button swaps the roles and carries the tint as its title; on a tinted button the
    // more readable of the two base colours is picked.
    primaryButton_->setTitleColor(usesWhiteCTA_ ? Theme::tintColor() : readableOn(Theme::tintColor(), c.primary, c.contrast));
    update();
}

void ContextualMessage::dismiss()
{
    // Takes the same route as the close button. The notice does not hide or delete itself; that is
    // up to the action.
    if (dismissAction)
        dismissAction(*this);
}

void ContextualMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(platter_);
    // Only the platter is painted here; the child widgets draw themselves on top of it.
    painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

} // namespace Tolva
