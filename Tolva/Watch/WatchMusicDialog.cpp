/*
 * Builds the form from a stored selection and reads a new selection back from the widgets. The
 * dialog keeps no copy of the choice: chosen() works it out from the buttons and ticks whenever it
 * is called. updateSave() calls it after a change of scope or ticks to decide whether Save is
 * enabled.
 */
#include "Tolva/Watch/WatchMusicDialog.h"

#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

namespace {

QString text(const char* key)
{
    return VeskKitCore::localizedString(key, "Settings");
}

} // namespace

qint64 WatchMusicDialog::capacityChoiceFor(qint64 storedMB)
{
    // The choices ascend, so the last one that fits wins: 3000 gives 2048, 5000 gives 4096, and
    // 100 fits none and stays at 512.
    qint64 choice = capacityChoicesMB.front();
    for (const qint64 limit : capacityChoicesMB)
        if (limit <= storedMB)
            choice = limit;
    return choice;
}

QString WatchMusicDialog::capacityText(qint64 megabytes)
{
    // SI units count in thousands and no decimals are kept, so 1024 becomes 1,024,000,000 bytes
    // and reads as 1 GB in an English locale.
    return QLocale().formattedDataSize(megabytes * 1'000'000, 0, QLocale::DataSizeSIFormat);
}

WatchMusicDialog::WatchMusicDialog(const WatchSyncSelection& current,
                                   const std::vector<std::pair<QString, QString>>& playlists, QWidget* parent)
    : QDialog(parent)
{
    TOLVA_ASSERT_MAIN_THREAD();
    setWindowTitle(text("Settings.WatchSync.Music"));
    setObjectName(QStringLiteral("watchMusic"));
    auto* layout = new QVBoxLayout(this);
    wholeLibrary_ = new QRadioButton(text("WatchSync.WholeLibrary"), this);
    somePlaylists_ = new QRadioButton(text("WatchSync.SomePlaylists"), this);
    auto* scope = new QButtonGroup(this);
    scope->addButton(wholeLibrary_);
    scope->addButton(somePlaylists_);
    playlistList_ = new QListWidget(this);
    const std::vector<QString> chosen = current.scope.playlistIDs.value_or(std::vector<QString>());
    for (const auto& [id, name] : playlists) {
        auto* item = new QListWidgetItem(name, playlistList_);
        // The identifier goes along with the row, as chosen() returns identifiers and not the
        // names shown.
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(std::find(chosen.begin(), chosen.end(), id) != chosen.end() ? Qt::Checked : Qt::Unchecked);
    }
    (current.scope.isLibrary() ? wholeLibrary_ : somePlaylists_)->setChecked(true);
    // Set by hand, since the connection below is made after the first button was checked and only
    // sees later changes.
    playlistList_->setEnabled(!current.scope.isLibrary());
    connect(somePlaylists_, &QRadioButton::toggled, playlistList_, &QWidget::setEnabled);

    auto* room = new QGroupBox(text("WatchSync.Capacity"), this);
    auto* roomRow = new QHBoxLayout(room);
    capacity_ = new QButtonGroup(this);
    const qint64 offered = capacityChoiceFor(current.capacityMB);
    for (const qint64 limit : capacityChoicesMB) {
        auto* choice = new QRadioButton(capacityText(limit), room);
        choice->setChecked(limit == offered);
        // The limit doubles as the button's id, so checkedId() in chosen() is the limit itself.
        // capacityChoiceFor() returns one of the offered values, so one button starts checked;
        // with none, the id would be -1.
        capacity_->addButton(choice, int(limit));
        roomRow->addWidget(choice);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    save_ = buttons->button(QDialogButtonBox::Save);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(somePlaylists_, &QRadioButton::toggled, this, &WatchMusicDialog::updateSave);
    connect(playlistList_, &QListWidget::itemChanged, this, &WatchMusicDialog::updateSave);
    layout->addWidget(wholeLibrary_);
    layout->addWidget(somePlaylists_);
    layout->addWidget(playlistList_);
    layout->addWidget(room);
    layout->addWidget(buttons);
    // Must come after everything above: it reads capacity_ and the list through chosen() and
    // writes to save_.
    updateSave();
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

void WatchMusicDialog::updateSave()
{
    const WatchSyncSelection selection = chosen();
    // The identifiers are looked at only when the scope is not the library.
    save_->setEnabled(selection.scope.isLibrary() || !selection.scope.playlistIDs->empty());
}

WatchSyncSelection WatchMusicDialog::chosen() const
{
    WatchSyncSelection selection;
    selection.capacityMB = capacity_->checkedId();
    // With the whole library chosen, ticks left in the disabled list are ignored and the scope
    // stays at its default; the ticks are still there if the user switches back.
    if (somePlaylists_->isChecked()) {
        std::vector<QString> ids;
        for (int row = 0; row < playlistList_->count(); ++row) {
            const QListWidgetItem* item = playlistList_->item(row);
            if (item->checkState() == Qt::Checked)
                ids.push_back(item->data(Qt::UserRole).toString());
        }
        selection.scope = WatchSyncSelection::Scope::playlists(std::move(ids));
    }
    return selection;
}

} // namespace Tolva
