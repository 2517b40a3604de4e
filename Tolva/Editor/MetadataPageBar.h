#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QWidget>

#include <algorithm>

class QLabel;
class QToolButton;

namespace Tolva {

class MetadataEditor;
class MetadataForm;

// Pages of a set of several songs: page 0 edits them all ("All"), page n the n-th song alone.
class MetadataPages {
public:
    explicit MetadataPages(SongList all) : all_(std::move(all)) {}

    int current() const { return current_; }
    int count() const { return static_cast<int>(all_.size()); }
    // Below 0 is page 0, beyond the last song the last song.
    int clamped(int page) const { return std::clamp(page, 0, count()); }
    SongList songsOf(int page) const;
    void setCurrent(int page) { current_ = clamped(page); }
    bool canGoBack() const { return current_ != 0; }
    bool canGoForward() const { return current_ < count(); }
    // "All", else "n of N" (fixed texts).
    QString caption() const;

private:
    SongList all_;
    int current_ = 0;
};

// The bar under the editor of several songs that steps through them song by song. The page's edits
// are written, without a question, before the next page shows. Hidden for fewer than two songs.
// Main thread only.
class MetadataPageBar : public QWidget {
    Q_OBJECT
public:
    MetadataPageBar(MetadataEditor& editor, MetadataForm& form, QWidget* parent = nullptr);

    const MetadataPages& pages() const { return pages_; }
    void showPage(int page);
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QLabel* caption() const { return caption_; }

private:
    void update();

    MetadataEditor& editor_;
    MetadataForm& form_;
    MetadataPages pages_;
    QToolButton* previous_;
    QLabel* caption_;
    QToolButton* next_;
};

} // namespace Tolva
