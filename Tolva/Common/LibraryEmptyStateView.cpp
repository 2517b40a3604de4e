/*
 * Builds a centred column of icon, title, paragraph and button, and hands clicks on the button to
 * the callback it was given. The constructor sets texts and layout once; everything that depends
 * on the theme is left to applyTheme, which runs at the end of construction and again whenever the
 * widget's palette or style changes.
 */
#include "Tolva/Common/LibraryEmptyStateView.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tolva {

LibraryEmptyStateView::LibraryEmptyStateView(std::function<void()> addMusic, QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), title_(new QLabel(this)), paragraph_(new QLabel(this)),
      button_(new QPushButton(this))
{
    setObjectName(QStringLiteral("libraryEmptyState"));
    // On Linux the program is never sandboxed: music can always be added directly.
    title_->setText(VeskKitCore::localizedString("Import.AddMusicToTolva", "Import"));
    paragraph_->setText(VeskKitCore::localizedString("Import.Mac.SupportedFiles", "Import"));
    button_->setText(VeskKitCore::localizedString("Import.Mac.AddMusic.Button", "Import"));
    for (QLabel* label : {title_, paragraph_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    icon_->setAlignment(Qt::AlignHCenter);
    // An empty std::function throws when called, so a view made without a callback gets a button
    // that does nothing.
    connect(button_, &QPushButton::clicked, this, [addMusic = std::move(addMusic)] {
        if (addMusic)
            addMusic();
    });
    auto* layout = new QVBoxLayout(this);
    // The stretches share the spare height 1 to 2, so the group sits above the middle: with 300
    // pixels to spare, 100 go above and 200 below.
    layout->addStretch(1);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(paragraph_);
    layout->addSpacing(12);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    layout->setContentsMargins(40, 20, 40, 20);
    applyTheme();
}

void LibraryEmptyStateView::applyTheme()
{
    const Theme theme = Theme::current();
    // Tinted like the text, so it shows on dark backgrounds too.
    const QPixmap image = ModuleImages::pixmap(QStringLiteral("xl-button-addmusic"), QSizeF(64, 64), devicePixelRatioF(),
                                               theme.colors.text.secondary);
    icon_->setPixmap(image);
    // A missing image hides the label, so the layout leaves no gap above the title.
    icon_->setVisible(!image.isNull());
    title_->setFont(TypeStyles::semibold22().font());
    paragraph_->setFont(TypeStyles::regular15().font());
    // Works on a copy of the view's palette and sets it on the labels only; setting it on the view
    // itself would send another PaletteChange here and loop.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, theme.colors.text.primary);
    title_->setPalette(palette);
    palette.setColor(QPalette::WindowText, theme.colors.text.secondary);
    paragraph_->setPalette(palette);
}

void LibraryEmptyStateView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTheme();
}

} // namespace Tolva
