#pragma once

#include "Tolva/Player/UpNext/UpNextModel.h"

#include <QFrame>
#include <QListView>

#include <memory>

class QLabel;

namespace Tolva {

class HybridPlayer;

// The up next list: section headers and song rows painted by one delegate, an empty state while
// nothing is to come. Enter or a double click plays a song, Delete removes it, dragging moves it.
class UpNextList : public QWidget {
    Q_OBJECT
public:
    explicit UpNextList(std::weak_ptr<HybridPlayer> player, QWidget* parent = nullptr);

    QListView* view() const { return view_; }
    UpNextModel* model() const { return model_; }
    QLabel* emptyLabel() const { return empty_; }
    // Light text on a transparent list, over the full-screen player's dark page.
    void setOnDarkBackground(bool onDark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateEmptyState();

    QListView* view_;
    UpNextModel* model_;
    QLabel* empty_;
};

// The list in a popup under the bar's up next button.
class UpNextPopup : public QFrame {
    Q_OBJECT
public:
    explicit UpNextPopup(std::weak_ptr<HybridPlayer> player, QWidget* parent);
    void toggleBelow(QWidget* anchor);
    UpNextList* list() const { return list_; }

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    UpNextList* list_;
};

} // namespace Tolva
