/*
 * Edits a private copy of one device's sync profile and hands it to the link when the user saves.
 * Each menu choice goes through edit, which changes the copy, stamps it and calls reload; reload
 * then writes all texts, ticks and section visibility afresh from the copy. Widgets are therefore
 * never a source of truth. Saving waits for the link's answer and closes the form only if the
 * profile was kept.
 */
#include "Tolva/Sync/SyncProfileConfigViewController.h"

#include "Tolva/Sync/InfoItemView.h"
#include "Tolva/Sync/SyncSetupCards.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace Tolva {

using Sync::SyncMode;
using Sync::SyncProfile;
using Sync::SyncSourceScope;

namespace {

// The menu set here is an empty placeholder that fillConfigMenu replaces on the first reload.
QToolButton* configMenuButton(const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(new QMenu(button));
    return button;
}

QLabel* configFooter()
{
    QLabel* label = plainLabel();
    label->setWordWrap(true);
    label->setFont(TypeStyles::regular11().font());
    return label;
}

// Any value outside the three modes gives an empty footer.
QString modeFooterText(SyncMode mode)
{
    switch (mode) {
    case SyncMode::mirror:
        return QStringLiteral("Target will match source exactly. Extra songs on the target will be deleted.");
    case SyncMode::addOnly:
        return QStringLiteral("Missing songs will be added to the target. Nothing will be deleted.");
    case SyncMode::bidirectionalAdd:
        return QStringLiteral("Both devices exchange songs added since the last sync. Nothing will be deleted.");
    }
    return {};
}

// A menu's entries, the current one ticked; each runs while the screen lives.
void fillConfigMenu(QToolButton* button, const std::vector<std::pair<QString, bool>>& entries, QObject* context,
                    const std::function<void(int)>& chosen)
{
    // The old menu goes later: its chosen action may be running now.
    QMenu* old = button->menu();
    // The button owns the menu as its parent; setMenu itself takes no ownership, which is why the
    // old one has to be deleted explicitly.
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    if (old)
        old->deleteLater();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* action = menu->addAction(entries[i].first);
        action->setCheckable(true);
        action->setChecked(entries[i].second);
        // The closure copies the callback, so it outlives the temporary passed by reload, and
        // reports the entry's position in the list. With the dialog as context, the connection
        // ends when the dialog is destroyed.
        QObject::connect(action, &QAction::triggered, context, [chosen, i] { chosen(static_cast<int>(i)); });
    }
}

} // namespace

SyncProfileConfigViewController::SyncProfileConfigViewController(Multipeer::Peer peer,
                                                                 std::shared_ptr<SyncScreenLink> link,
                                                                 QStringList remotePlaylists, QWidget* parent)
    : QDialog(parent), peer_(std::move(peer)), link_(std::move(link)), remotePlaylists_(std::move(remotePlaylists)),
      mode_(configMenuButton("syncConfigMode")), source_(configMenuButton("syncConfigSource")),
      direction_(configMenuButton("syncConfigDirection")), modeFooter_(configFooter()),
      directionFooter_(configFooter()), lastDate_(plainLabel()), lastSongs_(plainLabel())
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("syncConfiguration"));
    setWindowTitle(QStringLiteral("Sync Configuration"));
    // A stored profile is copied, so edits stay in this form until save; a freshly created one
    // likewise exists only here until then, and isNew_ tells the two cases apart.
    if (const std::optional<SyncProfile> stored = link_->storedProfile(peer_.uuid)) {
        profile_ = *stored;
    } else {
        // Songs flow from the device to this one, adding only, until the user says otherwise.
        profile_ =
            SyncProfile::create(QUuid::createUuid(), peer_.uuid, peer_.displayName, SyncMode::addOnly,
                                SyncSourceScope::library(), peer_.uuid, false, VeskKitCore::Clock::current().now());
        isNew_ = true;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(14);
    layout->addWidget(row(QStringLiteral("Mode"), mode_));
    layout->addWidget(modeFooter_);
    layout->addWidget(row(QStringLiteral("Source"), source_));

    // The row and its footer share one widget, so reload can hide both with a single call; the
    // last-sync block below is grouped for the same reason.
    directionSection_ = new QWidget;
    auto* direction = new QVBoxLayout(directionSection_);
    direction->setContentsMargins(0, 0, 0, 0);
    direction->addWidget(row(QStringLiteral("Direction"), direction_));
    direction->addWidget(directionFooter_);
    layout->addWidget(directionSection_);

    lastSyncSection_ = new QWidget;
    auto* last = new QVBoxLayout(lastSyncSection_);
    last->setContentsMargins(0, 0, 0, 0);
    QLabel* lastHeader = plainLabel(QStringLiteral("Last Sync"));
    lastHeader->setFont(TypeStyles::medium11().font());
    last->addWidget(lastHeader);
    last->addWidget(row(QStringLiteral("Date"), lastDate_));
    last->addWidget(row(QStringLiteral("Songs"), lastSongs_));
    layout->addWidget(lastSyncSection_);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* saveButton =
        buttons->addButton(VeskKitCore::localizedString(QStringLiteral("Save")), QDialogButtonBox::AcceptRole);
    saveButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected to save rather than to accept, because the form may close only after the link has
    // confirmed.
    connect(saveButton, &QPushButton::clicked, this, &SyncProfileConfigViewController::save);
    layout->addWidget(buttons);
    // The size is fixed, so sections that appear or vanish with the mode don't resize the sheet.
    setFixedSize(sheetWidth, sheetHeight);
    // Runs last because it uses both section widgets, which are null until made above, and makes
    // them visible, which needs them already placed in the dialog.
    reload();
}

// The value widget gets its parent from the row's layout. The title's colour is that of the theme
// in force when the row is made.
QWidget* SyncProfileConfigViewController::row(const QString& title, QWidget* value)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* name = plainLabel(title);
    layout->addWidget(name);
    layout->addStretch(1);
    layout->addWidget(value);
    InfoItemView::colourLabel(name, Theme::current().colors.text.primary);
    return line;
}

// Only this device's own identifier counts as local; any other source is shown as the peer.
bool SyncProfileConfigViewController::sourceIsLocal() const
{
    return profile_.sourcePeerUUID == link_->sharingIdentifier();
}

// The single way for a choice to change the profile: change, stamp, then redraw. Picking the entry
// that is already ticked also renews lastModified.
void SyncProfileConfigViewController::edit(const std::function<void(SyncProfile&)>& change)
{
    change(profile_);
    profile_.lastModified = VeskKitCore::Clock::current().now();
    reload();
}

// Often runs from inside an action of a menu it is about to replace, which fillConfigMenu allows
// for by deleting the old menu later. The closures hold a QPointer to the dialog and check it
// before they edit.
void SyncProfileConfigViewController::reload()
{
    QPointer<SyncProfileConfigViewController> self(this);
    const auto chooseMode = [self](SyncMode mode) {
        if (!self)
            return;
        self->edit([mode](SyncProfile& profile) {
            // The baseline belongs to two-way runs only.
            if (profile.mode == SyncMode::bidirectionalAdd && mode != SyncMode::bidirectionalAdd)
                profile.syncBaseline.reset();
            // Assigned after the check, which needs the old mode: going from two-way to mirror
            // drops the baseline, while choosing two-way again keeps it.
            profile.mode = mode;
        });
    };
    mode_->setText(Sync::title(profile_.mode));
    // The order here is the order in the menu, and the callback turns an entry's position back
    // into a mode through its own copy of this list.
    const std::vector<SyncMode> modes = {SyncMode::addOnly, SyncMode::bidirectionalAdd, SyncMode::mirror};
    std::vector<std::pair<QString, bool>> modeEntries;
    for (SyncMode mode : modes)
        modeEntries.emplace_back(Sync::title(mode), profile_.mode == mode);
    fillConfigMenu(mode_, modeEntries, this,
                   [modes, chooseMode](int i) { chooseMode(modes[static_cast<std::size_t>(i)]); });
    modeFooter_->setText(modeFooterText(profile_.mode));

    const bool playlist = profile_.sourceScope.kind == SyncSourceScope::Kind::playlist;
    // The button shows the stored playlist's name even if that playlist is not among those
    // offered; then no entry is ticked.
    source_->setText(playlist ? profile_.sourceScope.playlistName : QStringLiteral("Entire Library"));
    std::vector<std::pair<QString, bool>> sourceEntries{{QStringLiteral("Entire Library"), !playlist}};
    for (const QString& name : remotePlaylists_)
        sourceEntries.emplace_back(name, playlist && profile_.sourceScope.playlistName == name);
    fillConfigMenu(source_, sourceEntries, this, [self](int i) {
        if (!self)
            return;
        // Entry 0 is the whole library, so playlists are shifted by one: with two playlists, entry
        // 2 takes remotePlaylists_[1], the second.
        const SyncSourceScope scope =
            i == 0 ? SyncSourceScope::library()
                   : SyncSourceScope::playlist(self->remotePlaylists_[static_cast<qsizetype>(i - 1)]);
        self->edit([scope](SyncProfile& profile) { profile.sourceScope = scope; });
    });

    const bool local = sourceIsLocal();
    const QString fromPeer = QStringLiteral("From ") + peer_.displayName;
    direction_->setText(local ? QStringLiteral("From This Device") : fromPeer);
    fillConfigMenu(direction_, {{fromPeer, !local}, {QStringLiteral("From ") + link_->deviceName(), local}}, this,
                   [self](int i) {
                       if (!self)
                           return;
                       // Must match the order of the entries above: 0 is the peer, 1 is this
                       // device.
                       const QString source = i == 0 ? self->peer_.uuid : self->link_->sharingIdentifier();
                       self->edit([source](SyncProfile& profile) { profile.sourcePeerUUID = source; });
                   });
    directionFooter_->setText(
        local ? QStringLiteral("Songs from this device will be synced to %1.").arg(peer_.displayName)
              : QStringLiteral("Songs from %1 will be synced to this device.").arg(peer_.displayName));
    // A two-way sync has no single direction, so the section is hidden. The source identifier
    // stays in the profile, and going back to a one-way mode shows the earlier direction again.
    directionSection_->setVisible(profile_.mode != SyncMode::bidirectionalAdd);

    lastSyncSection_->setVisible(profile_.lastSyncDate.has_value());
    if (profile_.lastSyncDate)
        lastDate_->setText(QLocale().toString(profile_.lastSyncDate->toLocalTime(), QLocale::ShortFormat));
    // A missing count leaves the field empty rather than showing 0.
    lastSongs_->setText(profile_.lastSyncSongCount ? QString::number(*profile_.lastSyncSongCount) : QString());
}

// Commits the copy and reacts to the answer, which may come after the dialog is gone, hence the
// QPointer. While an answer is pending, further presses are ignored.
void SyncProfileConfigViewController::save()
{
    if (saving_)
        return;
    // Set before the commit, so an answer that arrives within the call still finds it set and
    // clears it; set afterwards, it would block every later save.
    saving_ = true;
    QPointer<SyncProfileConfigViewController> self(this);
    link_->commit(peer_, profile_, [self](bool kept) {
        if (!self)
            return;
        self->saving_ = false;
        // If the profile was not kept, the form stays open with its edits, and saving can be tried
        // again.
        if (!kept)
            return;
        // Called before accept, so the listener hears of the saved profile while the dialog is
        // still open.
        if (self->onSave)
            self->onSave(self->profile_);
        self->accept();
    });
}

} // namespace Tolva
