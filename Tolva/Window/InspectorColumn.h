#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace Tolva {

// The regular layout's optional third column, 320 points wide: the song editor for the songs the focused
// list's selection covers. The editor page is made for a set of songs; when the set changes, or the
// column hides, the window closes, or the program quits, the page is sent a close event first, in
// which it saves what the user edited. Whether it shows is kept under "inspectorVisible". GUI thread.
class InspectorColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 320;
    using MakePage = std::function<QWidget*(const SongList& songs)>;

    explicit InspectorColumn(MakePage makePage, QWidget* parent = nullptr);
    ~InspectorColumn() override;

    static bool storedVisible();

    bool isShowing() const { return showing_; }
    QWidget* page() const { return page_; }

    // Both store the state and do nothing when already in that state.
    void showColumn();
    void hideColumn();
    void toggle();

    // The songs to show; the page is made again only when their identifiers change, and only while shown.
    void setSongs(const SongList& songs);
    // Asks the page to save its edits (its close event) and keeps it.
    void commitEdits();

private:
    void replacePage();

    MakePage makePage_;
    QPointer<QWidget> page_;
    SongList songs_;
    QStringList shownIdentifiers_;
    bool showing_ = false;
    bool pageCurrent_ = false;
};

} // namespace Tolva
