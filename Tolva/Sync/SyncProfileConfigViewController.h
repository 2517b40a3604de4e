#pragma once

#include "Tolva/Sync/SyncScreenLink.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QWidget;

namespace Tolva {

// The sync profile of one device as a form: its mode, which songs of the source take part, the
// direction of a one-way sync and the last sync. Each choice edits a copy; Save stores it and sends it
// to the device (a mirror of the device only once the user agreed to what it trashes here), Cancel
// drops it. The playlists offered are those of the source's library when it is known. Main thread.
class SyncProfileConfigViewController : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;
    static constexpr int sheetHeight = 460;

    // `remotePlaylists`: the device's playlist names, when its library is at hand.
    SyncProfileConfigViewController(Multipeer::Peer peer, std::shared_ptr<SyncScreenLink> link,
                                    QStringList remotePlaylists = {}, QWidget* parent = nullptr);

    const Sync::SyncProfile& profile() const { return profile_; }
    bool isNewProfile() const { return isNew_; }
    std::function<void(const Sync::SyncProfile&)> onSave;

    QToolButton* modeButton() const { return mode_; }
    QToolButton* sourceButton() const { return source_; }
    QToolButton* directionButton() const { return direction_; }
    QLabel* modeFooter() const { return modeFooter_; }
    QLabel* directionFooter() const { return directionFooter_; }
    QWidget* directionSection() const { return directionSection_; }
    QWidget* lastSyncSection() const { return lastSyncSection_; }
    QLabel* lastSyncDate() const { return lastDate_; }
    QLabel* lastSyncSongs() const { return lastSongs_; }

    void save();

private:
    void reload();
    void edit(const std::function<void(Sync::SyncProfile&)>& change);
    QWidget* row(const QString& title, QWidget* value);
    bool sourceIsLocal() const;

    const Multipeer::Peer peer_;
    std::shared_ptr<SyncScreenLink> link_;
    QStringList remotePlaylists_;
    Sync::SyncProfile profile_;
    bool isNew_ = false;
    bool saving_ = false;
    QToolButton* mode_;
    QToolButton* source_;
    QToolButton* direction_;
    QLabel* modeFooter_;
    QLabel* directionFooter_;
    QWidget* directionSection_ = nullptr;
    QWidget* lastSyncSection_ = nullptr;
    QLabel* lastDate_;
    QLabel* lastSongs_;
};

} // namespace Tolva
