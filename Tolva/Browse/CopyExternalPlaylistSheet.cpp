/*
 * Fills a dialog with playlists read in the background and hands the picked one to a copy
 * callback. reload() passes the reader to inBackground and posts its result to the main queue,
 * where install() replaces the kept playlists and the rows together. Row numbers of the list are
 * therefore indexes into playlists_, which activateRow() relies on.
 */
#include "Tolva/Browse/CopyExternalPlaylistSheet.h"

#include "Tolva/Browse/ReloadOnChange.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"

#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tolva {

namespace {

QString localized(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

} // namespace

CopyExternalPlaylistSheet::CopyExternalPlaylistSheet(std::weak_ptr<Library> library, Actions actions, bool presentedAlone, QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)), header_(new QLabel(this)), list_(new QListWidget(this))
{
    // Missing callbacks get a default here, so later calls need no test; picked alone stays
    // optional and is tested where it is called. The default reader holds the library weakly and
    // gives an empty list once it is gone.
    if (!actions_.readPlaylists)
        actions_.readPlaylists = [library] {
            const auto living = library.lock();
            return living ? living->playlistLists().systemLibraryPlaylists() : PlaylistList();
        };
    if (!actions_.copy)
        actions_.copy = [](const PlaylistPtr&) {};
    if (!actions_.inBackground)
        actions_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("copyExternalPlaylistSheet"));
    setWindowTitle(localized("Playlist.DuplicateExternal", "Playlist"));
    auto* title = new QLabel(windowTitle(), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(TypeStyles::semibold17().font());
    header_->setTextFormat(Qt::PlainText);
    header_->setFont(TypeStyles::regular13().font());
    header_->setWordWrap(true);
    list_->setSpacing(3);
    list_->setFrameShape(QFrame::NoFrame);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { activateRow(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { activateRow(list_->row(item)); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(header_);
    layout->addWidget(list_, 1);
    if (presentedAlone) {
        auto* buttons = new QDialogButtonBox(this);
        cancel_ = buttons->addButton(localized("Cancel", "Localizable"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    resize(420, 480);

    reloadOnChange(this, library, LibraryChanges::playlists);
    // Gives the header its text for an empty list until the first read arrives.
    install({}, {});
    reload();
}

CopyExternalPlaylistSheet::~CopyExternalPlaylistSheet() = default;

void CopyExternalPlaylistSheet::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // If read 2 starts while read 1 still runs, loadToken_ is 2 and the result carrying 1 is
    // dropped, whichever of them ends first.
    const std::uint64_t token = ++loadToken_;
    QPointer<CopyExternalPlaylistSheet> self(this);
    // The reader is copied into the job, so the background work uses no member of the sheet, which
    // may be deleted meanwhile. The guarded pointer is only passed through here and tested on the
    // main queue.
    actions_.inBackground([self, token, read = actions_.readPlaylists] {
        PlaylistList playlists = read();
        QStringList subtitles;
        for (const PlaylistPtr& playlist : playlists)
            subtitles << DisplayUtilities::songsString(static_cast<long long>(playlist->songs().size()));
        VeskKitCore::onMainQueue([self, token, playlists = std::move(playlists), subtitles]() mutable {
            if (self && token == self->loadToken_)
                self->install(std::move(playlists), subtitles);
        });
    });
}

void CopyExternalPlaylistSheet::install(PlaylistList playlists, const QStringList& subtitles)
{
    playlists_ = std::move(playlists);
    header_->setText(playlists_.empty() ? localized("Empty.ExternalPlaylists", "Library") : localized("Playlist.SelectToDuplicate", "Playlist"));
    list_->clear();
    // One item per playlist, in order, keeps row i equal to playlists_[i]. The list owns the
    // items, and a subtitle missing at i reads as an empty string.
    for (std::size_t i = 0; i < playlists_.size(); ++i)
        // Names come from another library: shown as written, never as markup.
        new QListWidgetItem(playlists_[i]->name().value_or(QString()) + QLatin1Char('\n') + subtitles.value(static_cast<qsizetype>(i)), list_);
}

void CopyExternalPlaylistSheet::activateRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= playlists_.size())
        return;
    // Held by value: a callback that led to install() would replace playlists_ and leave a
    // reference into it dangling.
    const PlaylistPtr playlist = playlists_[static_cast<std::size_t>(row)];
    if (actions_.picked)
        actions_.picked();
    actions_.copy(playlist);
    accept();
}

} // namespace Tolva
