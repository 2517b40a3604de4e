#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Sync/RestoreStateApplier.h"

#include "VeskKit/Modal/CardModalViewController.h"

#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace Tolva {

// The second card of a restore: over the other device's library it lets the user choose the whole
// library or one of its playlists, and whether playlists, likes and play history come along. Restore
// hands the choice to `onRestore`; the card stays until its owner closes it. Names from the device are
// plain text. Main thread.
class RestoreSetupViewController : public VeskKit::CardModalViewController {
    Q_OBJECT
public:
    static constexpr int cardWidth = 320;

    explicit RestoreSetupViewController(std::shared_ptr<const PortableLibrary> portable, QWidget* parent = nullptr);

    std::function<void(const Sync::RestoreOptions&)> onRestore;

    // The snapshot's playlists that can be restored: named, in its order, duplicates kept.
    QStringList playlistNames() const;
    const Sync::SyncSourceScope& selectedScope() const { return scope_; }
    void selectScope(const Sync::SyncSourceScope& scope);
    // Songs of the scope: all for the library, the first playlist of that name's otherwise (0 without).
    qsizetype songCount(const Sync::SyncSourceScope& scope) const;

    QLabel* titleLabel() const { return titleLabel_; }
    QPushButton* scopeButton() const { return scopeButton_; }
    QMenu* scopeMenu() const { return scopeMenu_; }
    QLabel* summaryLabel() const { return summaryLabel_; }
    QCheckBox* playlistsSwitch() const { return playlists_; }
    QCheckBox* favoritesSwitch() const { return favorites_; }
    QCheckBox* playHistorySwitch() const { return playHistory_; }
    QLabel* noticeLabel() const { return noticeLabel_; }
    QPushButton* restoreButton() const { return restoreButton_; }

private:
    void configureLayout();
    QCheckBox* optionRow(const char* title, const char* subtitle);
    void rebuildScopeMenu();
    void updateScopeButtonTitle();
    void updateSummary();
    void toggleChanged();
    void confirmRestore();

    std::shared_ptr<const PortableLibrary> portable_;
    Sync::SyncSourceScope scope_;
    QLabel* titleLabel_;
    QPushButton* scopeButton_;
    QMenu* scopeMenu_;
    QLabel* summaryLabel_;
    QCheckBox* playlists_ = nullptr;
    QCheckBox* favorites_ = nullptr;
    QCheckBox* playHistory_ = nullptr;
    QLabel* noticeLabel_;
    QPushButton* restoreButton_;
};

} // namespace Tolva
