#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaUI/Theme/Theme.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;

namespace Tolva {

class ArtworkProvider;
class PendingArtwork;

// The card that stands for a song while it is dragged: artwork, title, and its artist and album. An
// image at hand shows at once and gives way to the artwork provider's for the same song (or the
// placeholder when it has none); an answer that comes after the card is gone is dropped. Without a
// provider the image at hand stays. GUI thread.
class SongPreviewCard : public QWidget, public Themable {
    Q_OBJECT
public:
    static constexpr QSize cardSize{340, 64};
    static constexpr double cornerRadius = 8.0;

    SongPreviewCard(SongPtr song, const std::shared_ptr<ArtworkProvider>& provider, const QImage& artwork = {},
                    QWidget* parent = nullptr);
    ~SongPreviewCard() override;

    // "Artist — Album", with the unknown texts for blank names.
    static QString subtitleFor(const Song& song);
    // The card as the picture a drag carries.
    QPixmap render();

    QString title() const;
    QString subtitle() const;
    QImage artwork() const { return artwork_; }

    void themeDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SongPtr song_;
    QImage artwork_;
    QLabel* artworkView_;
    QLabel* title_;
    QLabel* subtitle_;
    std::unique_ptr<PendingArtwork> pending_;
};

} // namespace Tolva
