#pragma once

#include "Tolva/Detail/Album/AlbumPageContent.h"

#include "TolvaUI/Theme/Theme.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Tolva {

class ElevatedImageView;

// The album page's header: the artwork raised with a glow, the title, the artist as a button and the
// year. It shows what the page hands it; a click on the artwork runs the tap action. GUI thread.
class AlbumHeaderView : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    static constexpr int artworkSide = 180;

    explicit AlbumHeaderView(QWidget* parent = nullptr);

    void setContent(const AlbumHeaderContent& content);
    // A null image shows the placeholder artwork.
    void setArtwork(const QImage& artwork);
    QImage artwork() const { return artwork_; }
    void setArtworkTapAction(std::function<void()> action) { artworkTapAction_ = std::move(action); }

    ElevatedImageView* artworkView() const { return artworkView_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QPushButton* artistButton() const { return artistButton_; }
    QLabel* yearLabel() const { return yearLabel_; }
    // The width over height the artwork is shown at: the image's, or 1 for an image without size.
    static double aspectRatio(const QImage& image);
    // The text broken into at most `maxLines` lines of `width` (within words when a word is wider),
    // the last ending with an ellipsis when the rest does not fit; unchanged without a width.
    static QString fittedLines(const QString& text, const QFont& font, int width, int maxLines);

    void themeDidChange() override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeArtwork();
    void fitTexts();

    QImage artwork_;
    QString title_;
    QString artist_;
    std::function<void()> artworkTapAction_;
    ElevatedImageView* artworkView_;
    QWidget* texts_;
    QLabel* titleLabel_;
    QPushButton* artistButton_;
    QLabel* yearLabel_;
};

} // namespace Tolva
