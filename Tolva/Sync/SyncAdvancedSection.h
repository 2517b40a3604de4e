#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace Tolva {

// The sync setup screen's folded options: one playlist of the source instead of its library (a switch
// and the playlist's picker) and syncing automatically. It stores nothing: the owner fills it and hears
// the user's changes through the callbacks. GUI thread.
class SyncAdvancedSection : public QWidget, public Themable {
public:
    explicit SyncAdvancedSection(QWidget* parent = nullptr);

    std::function<void()> onLayoutChanged; // after each fold or unfold
    std::function<void(bool)> onPlaylistEnabledChanged;
    std::function<void(const QString&)> onPlaylistSelected;
    std::function<void(bool)> onSyncAutomaticallyChanged;

    QStringList availablePlaylists;
    std::optional<QString> selectedPlaylistName;

    // The picker's title and menu from the two fields above: the chosen name, else the first; none
    // without playlists, when it is disabled.
    void updatePlaylistPicker();
    void setEnabled(bool enabled);
    // Under the playlist switch: why no playlists are offered yet, or none.
    void setPlaylistsNote(const QString& note);
    void toggleExpanded();
    bool isExpanded() const { return expanded_; }

    QPushButton* header() const { return header_; }
    QFrame* toggleCard() const { return toggleCard_; }
    QFrame* pickerCard() const { return pickerCard_; }
    QCheckBox* playlistSwitch() const { return toggle_; }
    QToolButton* pickerButton() const { return picker_; }
    QCheckBox* autoSyncSwitch() const { return autoSync_; }
    QLabel* playlistsNote() const { return playlistsNote_; }
    QWidget* content() const { return content_; }

    void themeDidChange() override;

private:
    QFrame* makeCard(const char* name, QWidget* left, QWidget* right);

    bool expanded_ = false;
    bool enabled_ = true;
    QPushButton* header_;
    QWidget* content_;
    QFrame* toggleCard_;
    QFrame* pickerCard_;
    QFrame* autoSyncCard_;
    QCheckBox* toggle_;
    QToolButton* picker_;
    QCheckBox* autoSync_;
    QLabel* playlistsNote_;
    QMenu* menu_ = nullptr;
    std::vector<QLabel*> titles_;
    std::vector<QLabel*> subtitles_;
};

} // namespace Tolva
