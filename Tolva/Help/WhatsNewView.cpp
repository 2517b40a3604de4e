/*
 * Presents a release's new features as rows of symbol, title and text over a painted gradient. The
 * constructor sets up the heading and an empty layout, which rebuildFeatures fills from a fixed
 * table and fills anew whenever the view gets another parent. rebuildFeatures and featureTitles
 * rely on the same nesting: a row holds the symbol and then a stack, and the stack holds the title
 * and then the text. `present` puts a new view into a modal card and shows it.
 */
#include "Tolva/Help/WhatsNewView.h"

#include "Tolva/Common/SidebarSymbols.h"
#include "Tolva/Common/TolvaModalViewController.h"

#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace Tolva {

namespace {

// `title` and `text` are localisation keys looked up in `table`, not words to show; `symbolName`
// is the name SidebarSymbols draws by.
struct WhatsNewFeature {
    const char* title;
    const char* text;
    const char* table;
    const char* symbolName;
};

// The size comes from the header. Too many entries fail to compile, but too few leave null
// pointers in the remaining ones, so featureCount must change together with this table.
constexpr WhatsNewFeature whatsNewFeatures[WhatsNewView::featureCount] = {
    {"Import.Info.RemoteFolder.Title", "Import.Info.RemoteFolder.Paragraph", "Import", "folder.fill"},
    {"WhatsNew.CloudSync.Title", "WhatsNew.CloudSync.Content", "About", "icloud"},
    {"WhatsNew.Years.Title", "WhatsNew.Years.Content", "About", "calendar"},
};

QString whatsNewText(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

// Plain text keeps a "<" or "&" in a translation from being read as markup. The alpha thins the
// white, so a feature's text at 0.75 stands back behind its title at 1.0.
QLabel* whatsNewLabel(const QString& text, const QFont& font, double alpha, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)));
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QPixmap featureSymbol(const char* name)
{
    // 48 pixels at a ratio of 2 make a 24 by 24 image. The ratio is set before the painter starts,
    // so the drawing below uses those units: a 20-unit square with a margin of 2 on each side.
    QPixmap image(48, 48);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    SidebarSymbols::paint(painter, QString::fromLatin1(name), QRectF(2, 2, 20, 20), Qt::white);
    return image;
}

} // namespace

WhatsNewView::WhatsNewView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), secondTitle_(new QLabel(this)), features_(new QVBoxLayout)
{
    setObjectName(QStringLiteral("whatsNew"));
    setWindowTitle(whatsNewText("Help.WhatsNew", "About"));
    // titleMarkup returns HTML, so this label needs rich text, and whatever goes into it must be
    // escaped.
    title_->setTextFormat(Qt::RichText);
    title_->setWordWrap(true);
    title_->setText(titleMarkup(whatsNewText("About.WhatsNewTitle", "About").arg(release)));
    secondTitle_->setText(QString());
    for (QLabel* label : {title_, secondTitle_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    applyTypeStyles();
    features_->setSpacing(18);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(6);
    column->addWidget(title_);
    column->addWidget(secondTitle_);
    column->addSpacing(16);
    column->addLayout(features_);
    column->addStretch(1);
    rebuildFeatures();
    setMinimumWidth(360);
}

// Dims the release within the heading by wrapping its first occurrence in a span of 60% white. The
// parts before and after are escaped separately, since escaping the whole would break the span. A
// translation that does not contain the release is shown escaped and without a span.
QString WhatsNewView::titleMarkup(const QString& formatted)
{
    const int at = formatted.indexOf(release);
    if (at < 0)
        return formatted.toHtmlEscaped();
    return formatted.left(at).toHtmlEscaped() + QStringLiteral("<span style=\"color: rgba(255, 255, 255, 60%)\">") + release
           + QStringLiteral("</span>") + formatted.mid(at + release.size()).toHtmlEscaped();
}

// Keeps the card and turns its button and label text white, to be readable on the view's dark
// gradient. Null only clears the stored pointer.
void WhatsNewView::setModalController(TolvaModalViewController* modal)
{
    TOLVA_ASSERT_MAIN_THREAD();
    modal_ = modal;
    if (!modal)
        return;
    QPalette palette = modal->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    modal->setPalette(palette);
}

void WhatsNewView::applyTypeStyles()
{
    const QFont font = TypeStyles::semibold26().font();
    title_->setFont(font);
    secondTitle_->setFont(font);
}

void WhatsNewView::rebuildFeatures()
{
    // Takes the old rows apart from the inside out. takeAt passes ownership of the item to the
    // caller, and deleting a layout item does not delete its widget, so each label has to be
    // deleted by itself or it would stay visible as a child of the view.
    while (QLayoutItem* item = features_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                if (QLayout* stack = inner->layout())
                    while (QLayoutItem* label = stack->takeAt(0)) {
                        delete label->widget();
                        delete label;
                    }
                // For the text stack `widget()` is null and the delete does nothing; for the
                // symbol it removes the label.
                delete inner->widget();
                delete inner;
            }
        }
        // A row is its own layout item, so this deletes the emptied row layout.
        delete item;
    }
    for (int i = 0; i < featureCount; ++i) {
        const WhatsNewFeature& feature = whatsNewFeatures[i];
        auto* image = new QLabel(this);
        image->setPixmap(featureSymbol(feature.symbolName));
        image->setFixedWidth(24);
        image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        QLabel* title = whatsNewLabel(whatsNewText(feature.title, feature.table), TypeStyles::medium15().font(), 1.0, this);
        // Marks the title labels, so that they can be told from the other labels by property.
        title->setProperty("featureTitle", true);
        QLabel* text = whatsNewLabel(whatsNewText(feature.text, feature.table), TypeStyles::regular13b().font(), 0.75, this);
        auto* stack = new QVBoxLayout;
        stack->setSpacing(5);
        stack->addWidget(title);
        stack->addWidget(text);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(image);
        row->addLayout(stack, 1);
        // The layout is empty when the loop starts, so the index equals the position and the rows
        // keep the table's order.
        features_->insertLayout(i, row);
    }
}

QStringList WhatsNewView::featureTitles() const
{
    QStringList titles;
    // Reads the titles from the built rows instead of the table, so the answer is what the view
    // really shows. Index 1 is the stack beside the symbol, and its first item is the title; an
    // item of another shape is skipped.
    for (int i = 0; i < features_->count(); ++i)
        if (QLayout* row = features_->itemAt(i)->layout(); row && row->count() > 1)
            if (QLayout* stack = row->itemAt(1)->layout(); stack && stack->count() > 0)
                if (auto* title = qobject_cast<QLabel*>(stack->itemAt(0)->widget()))
                    titles << title->text();
    return titles;
}

bool WhatsNewView::event(QEvent* event)
{
    // applyTypeStyles sets fonts on the labels and not on the view, so it does not bring this
    // event about again.
    if (event->type() == QEvent::ParentChange)
        rebuildFeatures();
    else if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        applyTypeStyles();
    return QWidget::event(event);
}

void WhatsNewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Spans the present height, so both end colours stay at the edges whatever the view's size.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(58, 46, 110));
    fill.setColorAt(1, QColor(24, 20, 44));
    painter.fillRect(rect(), fill);
}

// The view is made without a parent and given to the card, which is told to the view before it is
// shown, so its white text is in place from the start. The caller gets the card, not the view.
TolvaModalViewController* WhatsNewView::present()
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* panel = new WhatsNewView;
    auto* card = new TolvaModalViewController(panel);
    panel->setModalController(card);
    card->presentOver();
    return card;
}

} // namespace Tolva
