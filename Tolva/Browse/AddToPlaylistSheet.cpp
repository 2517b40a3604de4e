/*
 * Lists the user playlists with check boxes and, on Done, hands the songs and the chosen playlists
 * to the `add` action. A reload reads the playlists in the background and installs them on the
 * main queue, which rebuilds the rows. The marks live in `marked_` as identifiers, apart from the
 * rows, so they survive each rebuild; the check boxes and the Done button are only derived from
 * them.
 */
#include "Tolva/Browse/AddToPlaylistSheet.h"

#include "Tolva/Browse/ReloadOnChange.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

namespace {

QString playlistText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Playlist"));
}

} // namespace

AddToPlaylistSheet::AddToPlaylistSheet(SongList songs, std::weak_ptr<Library> library, Actions actions, QWidget* parent)
    : QDialog(parent), songs_(std::move(songs)), library_(std::move(library)), actions_(std::move(actions)),
      list_(new QListWidget(this)), done_(nullptr)
{
    if (!actions_.add)
        actions_.add = [](const SongList&, const std::vector<UserPlaylistPtr>&) {};
    if (!actions_.promptNewPlaylist)
        actions_.promptNewPlaylist = [](std::function<void(bool)> done) { done(false); };
    if (!actions_.inBackground)
        actions_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("addToPlaylistSheet"));
    setWindowTitle(playlistText("Playlist.AddCountTo").arg(DisplayUtilities::songsString(static_cast<long long>(songs_.size()))));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    done_ = buttons->addButton(VeskKitCore::localizedString(QStringLiteral("Done"), QStringLiteral("Localizable")), QDialogButtonBox::AcceptRole);
    done_->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(done_, &QPushButton::clicked, this, &AddToPlaylistSheet::save);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { activateRow(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { activateRow(list_->row(item)); });
    auto* title = new QLabel(windowTitle(), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(TypeStyles::semibold17().font());
    list_->setSpacing(3);
    list_->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    resize(420, 480);

    reloadOnChange(this, library_, LibraryChanges::playlists);
    // Shows the "new playlist" row and disables Done straight away, before the first background
    // read arrives.
    install({}, {});
    reload();
}

AddToPlaylistSheet::~AddToPlaylistSheet() = default;

void AddToPlaylistSheet::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Numbers the loads so that only the newest is installed: if loads 5 and 6 overlap and 5
    // finishes last, 5 no longer equals `loadToken_` and is dropped.
    const std::uint64_t token = ++loadToken_;
    QPointer<AddToPlaylistSheet> self(this);
    // The worker gets copies and does not touch the sheet, which may be closed meanwhile. A
    // library that is gone yields an empty list.
    actions_.inBackground([self, token, library = library_] {
        std::vector<UserPlaylistPtr> playlists;
        QStringList subtitles;
        if (const auto living = library.lock())
            for (const PlaylistPtr& playlist : living->playlistLists().userPlaylists())
                if (auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist)) {
                    // Text and playlist are appended together, so one index fits both lists. The
                    // count is taken before the move below empties `user`.
                    subtitles << DisplayUtilities::songsString(static_cast<long long>(user->songs().size()));
                    playlists.push_back(std::move(user));
                }
        VeskKitCore::onMainQueue([self, token, playlists = std::move(playlists), subtitles]() mutable {
            if (self && token == self->loadToken_)
                self->install(std::move(playlists), subtitles);
        });
    });
}

void AddToPlaylistSheet::install(std::vector<UserPlaylistPtr> playlists, QStringList subtitles)
{
    playlists_ = std::move(playlists);
    // A playlist made from the sheet is appended last: it comes marked.
    if (needsMarkingNewPlaylist_ && !playlists_.empty()) {
        // Cleared after one use; otherwise a later reload would mark the last playlist again after
        // the user had unmarked it.
        needsMarkingNewPlaylist_ = false;
        const QString newest = playlists_.back()->uuid();
        if (!marked_.contains(newest))
            marked_ << newest;
    }
    list_->clear();
    for (std::size_t i = 0; i < playlists_.size(); ++i) {
        // Names are the user's text: shown as written, never as markup.
        auto* item = new QListWidgetItem(playlists_[i]->name().value_or(QString()) + QLatin1Char('\n') + subtitles.value(static_cast<qsizetype>(i)), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(marked_.contains(playlists_[i]->uuid()) ? Qt::Checked : Qt::Unchecked);
    }
    auto* create = new QListWidgetItem(QStringLiteral("+ ") + playlistText("Playlist.New"), list_);
    create->setFlags(Qt::ItemIsEnabled);
    updateSelectionState();
}

void AddToPlaylistSheet::activateRow(int row)
{
    if (row < 0)
        return;
    // The row after the last playlist is the "new playlist" row: with three playlists, rows 0 to 2
    // toggle and row 3 prompts.
    if (static_cast<std::size_t>(row) >= playlists_.size()) {
        QPointer<AddToPlaylistSheet> self(this);
        actions_.promptNewPlaylist([self](bool created) {
            // Only notes that a playlist was made; the next install() that has playlists does the
            // marking.
            if (self)
                self->needsMarkingNewPlaylist_ = created;
        });
        return;
    }
    const QString identifier = playlists_[static_cast<std::size_t>(row)]->uuid();
    if (marked_.contains(identifier))
        marked_.removeAll(identifier);
    else
        marked_ << identifier;
    // Set from `marked_` rather than flipped, because a click on the box itself may already have
    // toggled it.
    list_->item(row)->setCheckState(marked_.contains(identifier) ? Qt::Checked : Qt::Unchecked);
    updateSelectionState();
}

void AddToPlaylistSheet::updateSelectionState()
{
    done_->setEnabled(!marked_.isEmpty());
}

void AddToPlaylistSheet::save()
{
    // The sheet closes before `add` runs, so a question asked by that action does not appear
    // behind it.
    accept();
    // Done is disabled while nothing is marked, but this method is public and can be called
    // without the button.
    if (marked_.isEmpty())
        return;
    // By identifier in the newest read of the playlists: one removed while the sheet was open is skipped.
    std::vector<UserPlaylistPtr> chosen;
    // The outer loop runs over the marks, not the rows, to keep marking order: B marked before A
    // gives B, A even when A is listed first.
    for (const QString& identifier : marked_) {
        const auto found = std::find_if(playlists_.begin(), playlists_.end(), [&identifier](const UserPlaylistPtr& p) { return p->uuid() == identifier; });
        if (found != playlists_.end())
            chosen.push_back(*found);
    }
    if (!chosen.empty())
        actions_.add(songs_, chosen);
}

} // namespace Tolva
