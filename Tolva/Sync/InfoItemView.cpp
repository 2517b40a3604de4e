/*
 * Builds one guidance row and keeps its colours in step with the theme. The constructor creates
 * the child widgets, nests their layouts and colours the row once; after that the setters write
 * straight into the children and the getters read back from them, so text and visibility have no
 * second copy to keep in step. The icon is the exception: it is kept beside its rendered pixmap so
 * that a theme change can render it again. Theme changes all end in one method that recolours
 * every part.
 */
#include "Tolva/Sync/InfoItemView.h"

#include "TolvaUI/Controls/HighlightEffectButton.h"
#include "TolvaUI/Design/TypeStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Tolva {

namespace {

constexpr int infoIconSize = 24;

} // namespace

InfoItemView::InfoItemView(QWidget* parent)
    : QWidget(parent), imageView_(new QLabel(this)), titleLabel_(new QLabel(this)), paragraphLabel_(new QLabel(this)),
      accessory_(new QVBoxLayout), buttonContainer_(new QWidget(this)), button_(new HighlightEffectButton(buttonContainer_)),
      button2_(new HighlightEffectButton(buttonContainer_)), divider_(new QWidget(this))
{
    imageView_->setFixedSize(infoIconSize, infoIconSize);
    imageView_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    titleLabel_->setFont(TypeStyles::medium15().font());
    titleLabel_->setWordWrap(true);
    paragraphLabel_->setFont(TypeStyles::regular13().font());
    paragraphLabel_->setWordWrap(true);
    for (HighlightEffectButton* each : {button_, button2_})
        each->setFont(TypeStyles::secondaryMedium15().font());
    // Hidden on its own account, so showing the button container later reveals only the first
    // button until a host shows this one too.
    button2_->hide();

    auto* buttons = new QHBoxLayout(buttonContainer_);
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addWidget(button_);
    buttons->addWidget(button2_);
    buttons->addStretch(1);
    // Rows start without buttons; setHasButton(true) brings the container in.
    buttonContainer_->hide();

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(titleLabel_);
    text->addWidget(paragraphLabel_);
    // Adding the layout here hands it to the text column, which places whatever a host puts in it
    // between the paragraph and the buttons.
    text->addLayout(accessory_);
    text->addWidget(buttonContainer_);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(imageView_, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    divider_->setFixedHeight(1);
    auto* column = new QVBoxLayout(this);
    // The bottom margin is 0 and the 16 pixels of space come before the divider instead, so the
    // line lies on the row's lower edge.
    column->setContentsMargins(20, 16, 20, 0);
    column->addLayout(row);
    column->addSpacing(16);
    column->addWidget(divider_);
    themeDidChange();
}

bool InfoItemView::hasDivider() const
{
    // isHidden() tells what was asked for, whereas isVisible() would also be false as long as the
    // parent window is not shown.
    return !divider_->isHidden();
}

void InfoItemView::setHasDivider(bool hasDivider)
{
    divider_->setHidden(!hasDivider);
}

bool InfoItemView::hasButton() const
{
    return !buttonContainer_->isHidden();
}

void InfoItemView::setHasButton(bool hasButton)
{
    buttonContainer_->setHidden(!hasButton);
}

void InfoItemView::setImage(const QIcon& image)
{
    image_ = image;
    imageView_->setPixmap(image.pixmap(infoIconSize, infoIconSize));
}

QString InfoItemView::title() const
{
    return titleLabel_->text();
}

void InfoItemView::setTitle(const QString& title)
{
    titleLabel_->setText(title);
}

QString InfoItemView::paragraph() const
{
    return paragraphLabel_->text();
}

void InfoItemView::setParagraph(const QString& paragraph)
{
    paragraphLabel_->setText(paragraph);
}

QString InfoItemView::buttonTitle() const
{
    return button_->text();
}

void InfoItemView::setButtonTitle(const QString& title)
{
    button_->setText(title);
}

void InfoItemView::setRowTheme(const std::optional<Theme>& theme)
{
    // Two empty optionals compare equal, so clearing a theme that was never set stops here too.
    if (theme == customTheme())
        return;
    setCustomTheme(theme);
    themeDidChange();
}

void InfoItemView::colourLabel(QLabel* label, const QColor& color)
{
    // Changes a copy of the label's own palette, so its other colour roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void InfoItemView::themeDidChange()
{
    // The constructor's call counts as well: a fresh row reads 1.
    ++colourings_;
    const Theme theme = effectiveTheme();
    const Theme::Color& colors = theme.colors;
    QPalette own = palette();
    own.setColor(QPalette::Window, colors.contentBackground);
    setPalette(own);
    colourLabel(titleLabel_, colors.text.primary);
    colourLabel(paragraphLabel_, colors.text.secondary);
    // A plain QWidget does not paint its palette's window colour unless this is on, and the
    // divider would stay unseen.
    divider_->setAutoFillBackground(true);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, withAlpha(colors.contrast, 0.2));
    divider_->setPalette(line);
    button_->configureBordered(colors.tint());
    button2_->configureBordered(colors.tint());
    if (!image_.isNull())
        imageView_->setPixmap(image_.pixmap(infoIconSize, infoIconSize));
}

} // namespace Tolva
