#include "Tolva/Watch/WatchMusicDialog.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

namespace {

QString text(const char* key)
{
    return VeskKitCore::localizedString(key, "Settings");
}

} // namespace

WatchMusicDialog::WatchMusicDialog(const WatchSyncSelection& current,
                                   const std::vector<std::pair<QString, QString>>& playlists, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(text("Settings.WatchSync.Music"));
    auto* layout = new QVBoxLayout(this);
    wholeLibrary_ = new QRadioButton(text("WatchSync.WholeLibrary"), this);
    somePlaylists_ = new QRadioButton(text("WatchSync.SomePlaylists"), this);
    playlistList_ = new QListWidget(this);
    const std::vector<QString> chosen = current.scope.playlistIDs.value_or(std::vector<QString>());
    for (const auto& [id, name] : playlists) {
        auto* item = new QListWidgetItem(name, playlistList_);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(std::find(chosen.begin(), chosen.end(), id) != chosen.end() ? Qt::Checked : Qt::Unchecked);
    }
    (current.scope.isLibrary() ? wholeLibrary_ : somePlaylists_)->setChecked(true);
    playlistList_->setEnabled(!current.scope.isLibrary());
    connect(somePlaylists_, &QRadioButton::toggled, playlistList_, &QWidget::setEnabled);

    capacity_ = new QSpinBox(this);
    capacity_->setRange(0, 1'000'000);
    capacity_->setSuffix(QStringLiteral(" MB"));
    capacity_->setValue(int(std::clamp<qint64>(current.capacityMB, 0, 1'000'000)));
    auto* form = new QFormLayout();
    form->addRow(text("WatchSync.Capacity"), capacity_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(wholeLibrary_);
    layout->addWidget(somePlaylists_);
    layout->addWidget(playlistList_);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

WatchSyncSelection WatchMusicDialog::chosen() const
{
    WatchSyncSelection selection;
    selection.capacityMB = capacity_->value();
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
