/*
 * Lays out an album's cover beside its title, artist and year, and runs an action when the cover
 * is clicked or activated by key. The full title and artist are kept as members, and the labels
 * show versions cut to the current width, so each resize fits the texts anew from the originals.
 * Geometry runs one way: a resize or new artwork places the cover and the text column, and that
 * placement then fits the texts.
 */
#include "Tolva/Detail/Album/AlbumHeaderView.h"

#include "Tolva/Common/DetailLook.h"

#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Views/ElevatedImageView.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace Tolva {

namespace {
constexpr int margin = 20;
constexpr int gap = 20;
} // namespace

AlbumHeaderView::AlbumHeaderView(QWidget* parent)
    : QWidget(parent), artworkView_(new ElevatedImageView(this)), texts_(new QWidget(this)), titleLabel_(new QLabel(texts_)),
      artistButton_(new QPushButton(texts_)), yearLabel_(new QLabel(texts_))
{
    artworkView_->setObjectName(QStringLiteral("albumArtwork"));
    artworkView_->setUsesRadiosity(true);
    Radiosity glow = artworkView_->radiosity();
    glow.radius = 32;
    glow.offset = {0, 16};
    artworkView_->setRadiosity(glow);
    artworkView_->setMatchesShadowToRadiosity(true);
    artworkView_->setCornerRadius(8);
    artworkView_->setCursor(Qt::PointingHandCursor);
    // Clicks and keys on the cover arrive through eventFilter(); the strong focus policy lets it
    // take the keyboard focus that the keys need.
    artworkView_->installEventFilter(this);
    artworkView_->setFocusPolicy(Qt::StrongFocus);

    // Texts from tags are shown as they are.
    for (QLabel* label : {titleLabel_, yearLabel_})
        label->setTextFormat(Qt::PlainText);
    titleLabel_->setObjectName(QStringLiteral("albumTitle"));
    // Broken and ended here, so a long title never runs past its room nor wraps word by word.
    titleLabel_->setWordWrap(false);
    // Ignoring the horizontal size hint keeps the text's own length from influencing the column's
    // width, which placeArtwork() sets.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLabel_->setFont(TypeStyles::semibold24().font());
    artistButton_->setObjectName(QStringLiteral("albumArtist"));
    artistButton_->setFlat(true);
    artistButton_->setFont(TypeStyles::regular13().font());
    artistButton_->setCursor(Qt::PointingHandCursor);
    artistButton_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0; border: none; }"));
    yearLabel_->setObjectName(QStringLiteral("albumYear"));
    yearLabel_->setFont(TypeStyles::regular11().font());

    auto* layout = new QVBoxLayout(texts_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The stretch pushes the texts to the bottom of the column, level with the lower edge of the
    // cover.
    layout->addStretch(1);
    layout->addWidget(titleLabel_);
    layout->addWidget(artistButton_, 0, Qt::AlignLeft);
    layout->addWidget(yearLabel_);

    // Comes last because it places the cover and fits the texts, which needs the labels, their
    // fonts and the button to exist.
    setArtwork({});
    themeDidChange();
}

void AlbumHeaderView::setContent(const AlbumHeaderContent& content)
{
    title_ = content.title;
    artist_ = content.artist;
    // The accessible name and tooltip carry the whole text, since the visible one may be
    // shortened.
    titleLabel_->setAccessibleName(title_);
    titleLabel_->setToolTip(title_);
    artistButton_->setAccessibleName(artist_);
    artistButton_->setToolTip(artist_);
    fitTexts();
    artistButton_->setEnabled(content.artistEnabled);
    yearLabel_->setHidden(!content.year);
    yearLabel_->setText(content.year.value_or(QString()));
}

void AlbumHeaderView::setArtwork(const QImage& artwork)
{
    // The original is kept, null included, so that placeArtwork() can tell whether to measure it
    // or the placeholder.
    artwork_ = artwork;
    artworkView_->setImage(artwork.isNull() ? Placeholders::artwork() : artwork);
    placeArtwork();
}

// An image without width or height counts as square, which also avoids dividing by zero.
double AlbumHeaderView::aspectRatio(const QImage& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return 1.0;
    return static_cast<double>(image.width()) / image.height();
}

void AlbumHeaderView::placeArtwork()
{
    const double ratio = aspectRatio(artwork_.isNull() ? Placeholders::artwork() : artwork_);
    // The longer side is the square's side, so wide and tall covers take the same room.
    const int width = ratio >= 1 ? artworkSide : static_cast<int>(artworkSide * ratio);
    const int height = ratio >= 1 ? static_cast<int>(artworkSide / ratio) : artworkSide;
    // Shorter covers sit on the bottom of the square: a 2:1 cover takes the full width and half
    // the height, and starts half a side lower.
    artworkView_->setImageGeometry(QRect(margin, margin + (artworkSide - height), width, height));
    const int textLeft = margin + artworkSide + gap;
    // In a narrow header the column's width stops at 0 rather than going negative; the texts are
    // then left uncut.
    texts_->setGeometry(textLeft, margin, std::max(0, this->width() - textLeft - margin), artworkSide);
    fitTexts();
}

// Breaks the text into at most maxLines lines joined by newlines. The font must be the one the
// label draws with, or the breaks won't match the width. A word too long for a line is broken
// inside.
QString AlbumHeaderView::fittedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0 || text.isEmpty())
        return text;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 2 the first pass adds a whole line and the second lands here. It takes
        // everything from its start onward, not just what the layout put on that line, so that the
        // ellipsis shows when text is left over.
        if (lines.size() + 1 == maxLines) {
            // The last line takes the rest, ended with an ellipsis when it is longer.
            lines << metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void AlbumHeaderView::fitTexts()
{
    const int width = texts_->width();
    titleLabel_->setText(fittedLines(title_, titleLabel_->font(), width, 2));
    artistButton_->setText(width > 0 ? QFontMetrics(artistButton_->font()).elidedText(artist_, Qt::ElideRight, width) : artist_);
}

void AlbumHeaderView::themeDidChange()
{
    const Theme theme = effectiveTheme();
    colourText(titleLabel_, theme.colors.text.primary);
    colourText(yearLabel_, theme.colors.text.tertiary);
    QPalette colours = artistButton_->palette();
    colours.setColor(QPalette::ButtonText, theme.colors.text.secondary);
    // Must follow the line above, which sets the colour for all groups, the disabled one included.
    colours.setColor(QPalette::Disabled, QPalette::ButtonText, theme.colors.text.tertiary);
    artistButton_->setPalette(colours);
    // Read back and changed in opacity alone, so the radius and offset set in the constructor
    // survive a theme change.
    Radiosity glow = artworkView_->radiosity();
    glow.opacity = theme.isDark() ? 0.16 : 0.2;
    artworkView_->setRadiosity(glow);
    // One device pixel wide: at a pixel ratio of 2 the border is 0.5.
    artworkView_->setBorder(1.0 / std::max(1.0, devicePixelRatioF()), theme.colors.separator);
}

QSize AlbumHeaderView::sizeHint() const
{
    // Allows 240 for the text column: two margins of 20 and the gap of 20 make the width the
    // cover's side plus 300, and the height is the side plus 52.
    return {2 * margin + artworkSide + gap + 240, 2 * margin + artworkSide + 12};
}

bool AlbumHeaderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == artworkView_) {
        const bool clicked = event->type() == QEvent::MouseButtonRelease &&
                             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool keyed = event->type() == QEvent::KeyPress &&
                           (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return);
        // The event is consumed only when there is an action to run; otherwise it goes on to the
        // cover as usual.
        if ((clicked || keyed) && artworkTapAction_) {
            artworkTapAction_();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AlbumHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeArtwork();
}

} // namespace Tolva
