/*
 * Holds one cover picture, shows it in a square that grows with the row, and tracks whether the
 * user changed it. Pastes and drops share one path: takeOffer extracts the offer, a background
 * task reads and encodes it, and offerFinished stores the result or reports the refusal on the
 * main thread. Every picture change goes through setArtworkPicture, which compares pixel digests.
 * Whether a change counts as an edit hangs on didSetInitialArtwork_, so the order of setting that
 * flag and the picture matters.
 */
#include "Tolva/Editor/MetadataArtworkRow.h"

#include "Tolva/Editor/FirstResponderImageView.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

namespace Reading = ArtworkImageReading;

namespace {

constexpr int smallestImageSide = 150;

// The picture follows the row: the larger of 150 and 0.8 of what the title and margins leave.
int imageSideFor(int rowWidth)
{
    // A row 420 wide gives 0.8 * 288 = 230.4, cut to 230; one 300 wide gives 134.4 and so stays at
    // 150.
    return std::max(smallestImageSide, int(0.8 * (rowWidth - 132)));
}


// Keeps the offered bytes when the files can hold them as they are (PNG or JPEG).
QByteArray encodedOf(const std::optional<QByteArray>& bytes, const QImage& image)
{
    // Only the leading bytes decide; the caller passes an image that was already read. Other
    // formats, and offers without bytes, are encoded anew.
    if (bytes && (bytes->startsWith("\x89PNG") || bytes->startsWith("\xFF\xD8\xFF")))
        return *bytes;
    return Reading::encodedForWriting(image);
}

} // namespace

MetadataArtworkRow::MetadataArtworkRow(Metadata::Field field, QWidget* parent)
    : MetadataRow(std::move(field), std::nullopt, parent), imageView_(new FirstResponderImageView),
      multipleLabel_(new QLabel(VeskKitCore::localizedString("Metadata.MultipleValues", "Metadata"))), addButton_(new QPushButton), actions_(new QWidget)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* container = new QWidget;
    auto* stack = new QGridLayout(container);
    stack->setContentsMargins(0, 0, 0, 0);
    setImageSide(smallestImageSide);
    stack->addWidget(imageView_, 0, 0);
    multipleLabel_->setAlignment(Qt::AlignCenter);
    multipleLabel_->setTextFormat(Qt::PlainText);
    // The label lies over the picture in the same grid cell; clicks have to pass through it to
    // give the picture focus.
    multipleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    multipleLabel_->hide();
    stack->addWidget(multipleLabel_, 0, 0, Qt::AlignCenter);
    auto* actionsLayout = new QHBoxLayout(actions_);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(5);
    addButton_->setObjectName(QStringLiteral("artworkAddButton"));
    addButton_->setMinimumHeight(30);
    actionsLayout->addWidget(addButton_);
    actionsLayout->addStretch(1);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(5);
    columnLayout->addWidget(container, 0, Qt::AlignLeft);
    columnLayout->addWidget(actions_);
    addInput(column, Qt::AlignLeft);
    setAcceptDrops(true);
    QPointer<MetadataArtworkRow> row(this);
    imageView_->pasteRequested = [row] {
        if (row)
            row->pasteArtwork();
    };
    const Theme::Color colors = Theme::current().colors;
    multipleLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.text.tertiary.name(QColor::HexArgb)));
    updateArtworkControls(false);
}

std::optional<QImage> MetadataArtworkRow::artworkImage() const
{
    return picture_ ? std::optional(picture_->image) : std::nullopt;
}

void MetadataArtworkRow::setArtworkImage(const std::optional<QImage>& image)
{
    if (image && !image->isNull())
        setArtworkPicture(ArtworkPicture{*image, {}});
    else
        setArtworkPicture(std::nullopt);
}

void MetadataArtworkRow::setArtworkPicture(std::optional<ArtworkPicture> picture)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // No picture has an empty digest, the same as the starting value, so clearing an empty row is
    // no change. A new picture with equal pixels is dropped along with its encoded bytes, and the
    // earlier ones stay.
    const QByteArray digest = picture ? Reading::pixelDigest(picture->image) : QByteArray();
    if (digest == digest_)
        return;
    digest_ = digest;
    picture_ = std::move(picture);
    imageView_->setImage(picture_ ? picture_->image : QImage());
    updateArtworkControls(true);
}

void MetadataArtworkRow::chooseArtwork(std::optional<ArtworkPicture> picture)
{
    // Set first, so the change below counts as the user's even before the first cover has arrived.
    didSetInitialArtwork_ = true;
    setArtworkPicture(std::move(picture));
}

void MetadataArtworkRow::setMultipleImageValues(bool multiple)
{
    multiple_ = multiple;
    multipleLabel_->setVisible(multiple);
    if (multiple) {
        // The flag is lowered while the picture is cleared, so that the clearing is not taken for
        // an edit, and raised again for the user's later changes.
        didSetInitialArtwork_ = false;
        setArtworkPicture(std::nullopt);
        didSetInitialArtwork_ = true;
    }
    updateArtworkControls(false);
}

void MetadataArtworkRow::resetArtworkModification()
{
    if (!didModifyArtwork_)
        return;
    didModifyArtwork_ = false;
    reportModifiedState();
}

void MetadataArtworkRow::updateArtworkControls(bool markModified)
{
    addButton_->setText(picture_ || multiple_ ? VeskKitCore::localizedString("Edit", "Localizable") : VeskKitCore::localizedString("Add", "Localizable"));
    // The mark stays once set: putting the first picture back does not clear it, only
    // resetArtworkModification does.
    if (markModified && didSetInitialArtwork_) {
        didModifyArtwork_ = true;
        reportModifiedState();
    }
}

void MetadataArtworkRow::setImageSide(int side)
{
    // The view draws its frame inside the ring's margin, so a side of 150 needs a widget of 156.
    const int outer = side + 2 * FirstResponderImageView::ringOutset;
    if (imageView_->width() != outer || imageView_->height() != outer)
        imageView_->setFixedSize(outer, outer);
}

void MetadataArtworkRow::resizeEvent(QResizeEvent* event)
{
    MetadataRow::resizeEvent(event);
    setImageSide(imageSideFor(width()));
}

void MetadataArtworkRow::applyEnabled(bool enabled)
{
    actions_->setVisible(enabled);
}

void MetadataArtworkRow::pasteArtwork()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) {
        emit imageRefused(Reading::ArtworkImageError::noImage);
        return;
    }
    takeOffer(*data);
}

void MetadataArtworkRow::takeOffer(const QMimeData& data)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The offer is taken out before the background work starts, since the mime data belongs to the
    // clipboard or the drop event and may be gone by then.
    std::optional<Reading::OfferedImage> offer = Reading::offeredImage(data);
    if (!offer) {
        emit imageRefused(Reading::ArtworkImageError::noImage);
        return;
    }
    // Decoding a large picture would stall the window; the reader runs in the background.
    ++offersReading_;
    QPointer<MetadataArtworkRow> row(this);
    VeskKitCore::inBackground([row, offer = std::move(*offer)]() mutable {
        Reading::ArtworkImageResult result = Reading::ArtworkImageError::noImage;
        if (offer.localFile) {
            const auto bytes = Reading::fileBytes(*offer.localFile);
            if (const auto* error = std::get_if<Reading::ArtworkImageError>(&bytes))
                result = *error;
            else
                offer.bytes = std::get<QByteArray>(bytes);
        }
        // A file that could not be read keeps its own error; a file's bytes and an offer without a
        // file are both decoded here.
        if (!offer.localFile || offer.bytes)
            result = Reading::readOffered(offer);
        QByteArray encoded;
        if (const QImage* image = std::get_if<QImage>(&result))
            encoded = encodedOf(offer.bytes, *image);
        // The row is looked at only on the main thread, where the widget lives and may have been
        // deleted meanwhile.
        VeskKitCore::onMainQueue([row, result, encoded] {
            if (row)
                row->offerFinished(result, encoded);
        });
    });
}

void MetadataArtworkRow::offerFinished(const Reading::ArtworkImageResult& result, const QByteArray& encoded)
{
    --offersReading_;
    if (const QImage* image = std::get_if<QImage>(&result))
        chooseArtwork(ArtworkPicture{*image, encoded});
    else
        emit imageRefused(std::get<Reading::ArtworkImageError>(result));
}

void MetadataArtworkRow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the drop only after an accepted drag, so drags without a usable image are turned
    // away here.
    if (event->mimeData() && Reading::offeredImage(*event->mimeData()))
        event->acceptProposedAction();
}

void MetadataArtworkRow::dropEvent(QDropEvent* event)
{
    if (!event->mimeData())
        return;
    // Accepted before the picture is read; a failure is told later through imageRefused.
    event->acceptProposedAction();
    takeOffer(*event->mimeData());
}

} // namespace Tolva
