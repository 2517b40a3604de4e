#pragma once

#include "Tolva/Editor/ArtworkImageReading.h"
#include "Tolva/Editor/MetadataRow.h"

#include <QImage>

class QLabel;
class QMimeData;
class QPushButton;

namespace Tolva {

class FirstResponderImageView;

// A picture for the writer: what the row shows, with its encoded bytes once it came from a paste or a
// drop (else encoded when it is written).
struct ArtworkPicture {
    QImage image;
    QByteArray encoded;
};

// What the editor reads of the artwork row besides the row contract.
class ArtworkMetadataRow {
public:
    virtual ~ArtworkMetadataRow() = default;
    virtual const std::optional<ArtworkPicture>& artworkPicture() const = 0;
};

// The songs' cover in a square: replaced by paste, by a drop or through the menu the owner gives its
// button; copied from the picture. Changes count once the owner has placed the initial artwork
// (`setDidSetInitialArtwork`). A pasted or dropped picture is read off the GUI thread under the
// reading bounds; a refused one is told through `imageRefused`. Main thread only.
class MetadataArtworkRow : public MetadataRow, public ArtworkMetadataRow {
    Q_OBJECT
public:
    explicit MetadataArtworkRow(Metadata::Field field, QWidget* parent = nullptr);

    std::optional<QString> currentValue() const override { return std::nullopt; }
    bool isModified() const override { return didModifyArtwork_; }
    const std::optional<ArtworkPicture>& artworkPicture() const override { return picture_; }

    std::optional<QImage> artworkImage() const;
    // Nothing happens when the picture has the same pixels as the shown one.
    void setArtworkImage(const std::optional<QImage>& image);
    void setArtworkPicture(std::optional<ArtworkPicture> picture);
    bool isMultipleImageValues() const { return multiple_; }
    void setMultipleImageValues(bool multiple);
    bool didSetInitialArtwork() const { return didSetInitialArtwork_; }
    void setDidSetInitialArtwork(bool set) { didSetInitialArtwork_ = set; }
    void resetArtworkModification();
    // The user's own choice (paste, drop, remove): it counts even before the owner's placement, which
    // then leaves it alone.
    void chooseArtwork(std::optional<ArtworkPicture> picture);

    // Reads the clipboard's picture.
    void pasteArtwork();
    // Reads a dropped or pasted offer; the result arrives later on the main thread.
    void takeOffer(const QMimeData& data);
    // Whether an offer is still being read.
    bool isReadingOffer() const { return offersReading_ > 0; }

    QPushButton* imageAddButton() const { return addButton_; }
    FirstResponderImageView* imageView() const { return imageView_; }
    QLabel* multipleValuesLabel() const { return multipleLabel_; }
    QWidget* actions() const { return actions_; }

signals:
    void imageRefused(ArtworkImageReading::ArtworkImageError error);

protected:
    void applyEnabled(bool enabled) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateArtworkControls(bool markModified);
    void setImageSide(int side);
    void offerFinished(const ArtworkImageReading::ArtworkImageResult& result, const QByteArray& encoded);

    FirstResponderImageView* imageView_;
    QLabel* multipleLabel_;
    QPushButton* addButton_;
    QWidget* actions_;
    std::optional<ArtworkPicture> picture_;
    QByteArray digest_;
    bool didSetInitialArtwork_ = false;
    bool multiple_ = false;
    bool didModifyArtwork_ = false;
    int offersReading_ = 0;
};

} // namespace Tolva
