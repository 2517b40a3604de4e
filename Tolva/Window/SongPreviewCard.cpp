/*
 * Lays out a fixed-size card from three labels and paints its rounded ground and artwork hairline
 * itself. The constructor fills the labels from the song, shows whatever image is at hand, then
 * asks the provider for the song's own; the answer replaces both the stored image and the label's
 * pixmap. Colours come from the current theme, for the labels in themeDidChange and for the ground
 * at each paint. render draws the card into a pixmap, even if it was never shown.
 */
#include "Tolva/Window/SongPreviewCard.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/LibraryUtilities.h"
#include "TolvaUI/Cells/ArtworkProvider.h"
#include "TolvaUI/Design/DesignConstants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace Tolva {

namespace {
// The card's height less its top and bottom margins, 64 - 8 - 8 = 48, so the square fills the row
// exactly.
constexpr int artworkSide = 48;
}

SongPreviewCard::SongPreviewCard(SongPtr song, const std::shared_ptr<ArtworkProvider>& provider, const QImage& artwork,
                                 QWidget* parent)
    : QWidget(parent), song_(std::move(song)), artwork_(artwork), artworkView_(new QLabel(this)), title_(new QLabel(this)),
      subtitle_(new QLabel(this))
{
    setFixedSize(cardSize);
    // Leaves the corners outside the rounded ground clear instead of filled.
    setAttribute(Qt::WA_TranslucentBackground);
    artworkView_->setFixedSize(artworkSide, artworkSide);
    artworkView_->setScaledContents(true);
    for (QLabel* label : {title_, subtitle_}) {
        // Names are shown as the text they are.
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPointSizeF(11);
        label->setFont(font);
    }
    // Taken after the loop, so the title keeps the 11 points set there and changes only in weight.
    QFont titleFont = title_->font();
    titleFont.setWeight(QFont::Medium);
    title_->setFont(titleFont);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addStretch(1);
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    lines->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(artworkView_);
    row->addLayout(lines, 1);
    if (song_) {
        title_->setText(song_->title().value_or(QString()));
        subtitle_->setText(subtitleFor(*song_));
    }
    // Until the song's own artwork comes, the image at hand or the placeholder.
    artworkView_->setPixmap(QPixmap::fromImage(artwork_.isNull() ? Placeholders::artwork() : artwork_));
    themeDidChange();
    if (!song_ || !provider)
        return;
    QPointer<SongPreviewCard> self(this);
    pending_ = provider->requestArtwork(song_, QSizeF(100, 100), [self, song = song_](const QImage& image) {
        // The answer is for this card's song: the request is per song and cancelled with the card.
        if (!self || self->song_ != song)
            return;
        // A null answer stores the placeholder itself; before an answer, artwork() can still be
        // null while the placeholder is merely shown.
        self->artwork_ = image.isNull() ? Placeholders::artwork() : image;
        self->artworkView_->setPixmap(QPixmap::fromImage(self->artwork_));
    });
}

SongPreviewCard::~SongPreviewCard()
{
    // Null when the constructor made no request, for want of a song or a provider.
    if (pending_)
        pending_->cancel();
}

QString SongPreviewCard::subtitleFor(const Song& song)
{
    return effectiveArtistName(song) + QStringLiteral(" \u2014 ") + effectiveAlbumTitle(song);
}

QString SongPreviewCard::title() const
{
    return title_->text();
}

QString SongPreviewCard::subtitle() const
{
    return subtitle_->text();
}

QPixmap SongPreviewCard::render()
{
    // A card that was never shown may not be styled or laid out yet; without these two calls its
    // labels could be drawn out of place.
    ensurePolished();
    layout()->activate();
    // Sized in device pixels: at a ratio of 2 the 340 by 64 card needs 680 by 128. Setting the
    // ratio next lets the painting go on in the card's own units.
    QPixmap pixmap(size() * devicePixelRatioF());
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap's contents are undefined, and the card leaves its corners unpainted.
    pixmap.fill(Qt::transparent);
    // Without DrawWindowBackground the palette's ground stays out of the clear corners, while
    // paintEvent still runs.
    QWidget::render(&pixmap, {}, {}, QWidget::DrawChildren);
    return pixmap;
}

void SongPreviewCard::themeDidChange()
{
    const Theme::Color& colors = Theme::current().colors;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colors.text.primary);
    title_->setPalette(palette);
    palette.setColor(QPalette::WindowText, colors.text.secondary);
    subtitle_->setPalette(palette);
    update();
}

void SongPreviewCard::paintEvent(QPaintEvent*)
{
    const Theme::Color& colors = Theme::current().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(rect(), cornerRadius, cornerRadius);
    painter.fillPath(card, colors.contentBackground);
    // A hairline of one device pixel around the artwork square.
    painter.setPen(QPen(colors.separator, 1.0 / devicePixelRatioF()));
    // Half a unit outward keeps the line clear of the label, which paints over its parent: a
    // square at 8, 8 with side 48 gives a rectangle at 7.5, 7.5 with side 49.
    painter.drawRect(QRectF(artworkView_->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5));
}

} // namespace Tolva
