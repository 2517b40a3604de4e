#pragma once

#include "Tolva/Editor/MetadataLocation.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tolva {

// Where the songs' files lie, with a button that shows them in the file manager (hidden for songs of
// the system library), and the notice that such songs keep their tags. Main thread only.
class MetadataLocationSection : public QWidget {
    Q_OBJECT
public:
    explicit MetadataLocationSection(QWidget* parent = nullptr);

    void showLocation(const SongList& songs);
    const MetadataLocation& location() const { return location_; }
    QLabel* textLabel() const { return text_; }
    QPushButton* revealButton() const { return reveal_; }
    QLabel* systemLibraryNotice() const { return notice_; }

private:
    MetadataLocation location_;
    QLabel* title_;
    QLabel* text_;
    QPushButton* reveal_;
    QLabel* notice_;
};

} // namespace Tolva
