#pragma once

#include "TolvaUI/Cells/ArtworkFade.h"
#include "TolvaUI/Cells/LibraryRowDelegate.h"
#include "TolvaUI/Cells/RowAnimationClock.h"

#include <QHash>
#include <QPixmap>

namespace Tolva {

// A library row with leading artwork: the model's artwork, or the row's placeholder until it arrives.
class ImageRowDelegate : public LibraryRowDelegate {
    Q_OBJECT
public:
    explicit ImageRowDelegate(QObject* parent = nullptr);

    double imageHeight() const { return imageHeight_; }
    void setImageHeight(double height) { imageHeight_ = height; }
    double imageCornerRadius() const { return imageCornerRadius_; }
    void setImageCornerRadius(double radius) { imageCornerRadius_ = radius; }
    const QString& placeholderImage() const { return placeholder_; }
    void setPlaceholderImage(const QString& name) { placeholder_ = name; }
    bool suppressImageBorder() const { return suppressImageBorder_; }
    void setSuppressImageBorder(bool suppress) { suppressImageBorder_ = suppress; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    double imageSide() const override { return imageHeight_; }
    void paintLeading(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                      const RowColors& colors) const override;

private:
    // What a drawn placeholder depends on, compared without formatting text on every paint.
    struct PlaceholderKey {
        QString image;
        double width = 0.0;
        double radius = 0.0;
        QRgb contrast = 0;
        QRgb separator = 0;
        bool suppressBorder = false;
        double scale = 1.0;
        bool operator==(const PlaceholderKey&) const = default;
        friend size_t qHash(const PlaceholderKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.image, key.width, key.radius, key.contrast, key.separator, key.suppressBorder,
                              key.scale);
        }
    };
    void paintPlaceholder(QPainter& painter, const QRectF& rect, const QColor& border) const;

    mutable QHash<PlaceholderKey, QPixmap> placeholderCache_;
    // Artwork that arrives after a row's first paint fades in.
    mutable RowAnimationClock clock_;
    mutable ArtworkFade fade_{clock_};
    double imageHeight_;
    double imageCornerRadius_;
    QString placeholder_ = QStringLiteral("placeholder-song");
    bool suppressImageBorder_ = false;
};

// The song row of lists with artwork: accessory button or disclosure chevron, and the now-playing
// indicator in the button's place.
class MediaCellDelegate : public ImageRowDelegate {
    Q_OBJECT
public:
    explicit MediaCellDelegate(QObject* parent = nullptr);
    bool displaysNowPlayingIndicator() const { return displaysNowPlaying_; }
    void setDisplaysNowPlayingIndicator(bool displays) { displaysNowPlaying_ = displays; }

protected:
    void applyFonts() override;
    bool showsChevron(const QModelIndex& index) const override;
    void paintTrailing(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                       const RowColors& colors) const override;

private:
    bool displaysNowPlaying_ = true;
};

// The artist row: larger, rounder artwork and narrower side insets.
class ArtistRowDelegate : public ImageRowDelegate {
    Q_OBJECT
public:
    explicit ArtistRowDelegate(QObject* parent = nullptr);
    double rowHeight() const override;
    double containerCornerRadius() const override;

protected:
    void applyFonts() override;
};

// The folder row: a folder symbol and a subtitle counting songs and subfolders.
class FolderCellDelegate : public ImageRowDelegate {
    Q_OBJECT
public:
    explicit FolderCellDelegate(QObject* parent = nullptr);
    double rowHeight() const override;
    double containerCornerRadius() const override;

    // "S · F", or whichever of the two counts is positive, or the empty songs text.
    static QString folderSubtitle(long long songCount, long long folderCount);

protected:
    void applyFonts() override;
    QString subtitleText(const QModelIndex& index) const override;
};

} // namespace Tolva
