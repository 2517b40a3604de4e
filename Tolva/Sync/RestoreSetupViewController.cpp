/*
 * Builds the card on which the user settles what to restore, and turns its state into one set of
 * options when the button is clicked. The chosen scope lives in scope_, and the menu's ticks, the
 * button's title and the song count are all derived from it. A change of scope therefore goes
 * through selectScope(), which refreshes the three together. The check boxes hold their own state
 * and are read at the moment of the click.
 */
#include "Tolva/Sync/RestoreSetupViewController.h"

#include "TolvaUI/Design/TypeStyles.h"

#include "TolvaModel/Entities/Playlist.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tolva {

namespace {

QString importText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Import"));
}

QLabel* restoreLabel(const QString& content, const VeskKitCore::TypeStyle& style, bool wraps)
{
    // Created without a parent; the layout it is added to hands it to the card's content.
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText); // playlist names come from the other device
    label->setText(content);
    label->setFont(style.font());
    label->setWordWrap(wraps);
    return label;
}

} // namespace

// A null snapshot is replaced by the empty library, so the other methods use portable_ without a
// check. The menu is made a child of the card because QPushButton::setMenu() does not take
// ownership.
RestoreSetupViewController::RestoreSetupViewController(std::shared_ptr<const PortableLibrary> portable, QWidget* parent)
    : CardModalViewController(new QWidget, parent),
      portable_(portable ? std::move(portable) : PortableLibrary::empty()),
      titleLabel_(restoreLabel(importText("Restore.Setup.Title"), TypeStyles::medium15(), true)),
      scopeButton_(new QPushButton), scopeMenu_(new QMenu(this)),
      summaryLabel_(restoreLabel({}, TypeStyles::regular11(), true)),
      noticeLabel_(restoreLabel(importText("Restore.Setup.ElevatedNotice"), TypeStyles::regular11(), true)),
      restoreButton_(new QPushButton(importText("Restore.Setup.RestoreButton")))
{
    setCardCornerRadius(20.0);
    configureLayout();
}

void RestoreSetupViewController::configureLayout()
{
    QWidget* content = contentView();
    content->setFixedWidth(cardWidth);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 24, 20, 20);
    stack->setSpacing(8);
    stack->addWidget(titleLabel_);
    stack->addSpacing(12);
    stack->addWidget(restoreLabel(importText("Restore.Setup.ScopeHeader"), TypeStyles::regular11(), false));
    scopeButton_->setObjectName(QStringLiteral("restoreScope"));
    scopeButton_->setMenu(scopeMenu_);
    stack->addWidget(scopeButton_);
    stack->addWidget(summaryLabel_);
    stack->addSpacing(16);
    stack->addWidget(restoreLabel(importText("Restore.Setup.IncludeHeader"), TypeStyles::regular11(), false));
    playlists_ = optionRow("Restore.Setup.Playlists", nullptr);
    favorites_ = optionRow("Restore.Setup.Favorites", "Restore.Setup.FavoritesSubtitle");
    playHistory_ = optionRow("Restore.Setup.PlayHistory", "Restore.Setup.PlayHistorySubtitle");
    // optionRow() leaves the subtitle as a property on the check box, and here it becomes a label
    // below it. Playlists has no subtitle and so gets no second line.
    for (QCheckBox* option : {playlists_, favorites_, playHistory_}) {
        auto* row = new QWidget;
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        layout->addWidget(option);
        if (const QString subtitle = option->property("subtitle").toString(); !subtitle.isEmpty())
            layout->addWidget(restoreLabel(subtitle, TypeStyles::regular11(), true));
        stack->addWidget(row);
        // Connected after optionRow() has checked the box, so the starting state sends no signal.
        // The direct call to toggleChanged() further down settles the notice instead.
        connect(option, &QCheckBox::toggled, this, &RestoreSetupViewController::toggleChanged);
    }
    stack->addWidget(noticeLabel_);
    stack->addSpacing(12);
    restoreButton_->setObjectName(QStringLiteral("restoreButton"));
    restoreButton_->setDefault(true);
    stack->addWidget(restoreButton_);
    connect(restoreButton_, &QPushButton::clicked, this, &RestoreSetupViewController::confirmRestore);

    rebuildScopeMenu();
    updateScopeButtonTitle();
    updateSummary();
    toggleChanged();
    // Tab order follows the card from the scope to Restore.
    setTabOrder(scopeButton_, playlists_);
    setTabOrder(playlists_, favorites_);
    setTabOrder(favorites_, playHistory_);
    setTabOrder(playHistory_, restoreButton_);
    // Comes last, when the texts are filled in and the notice is shown or hidden, since both
    // affect the height of the content.
    contentSizeDidChange();
}

QCheckBox* RestoreSetupViewController::optionRow(const char* title, const char* subtitle)
{
    auto* option = new QCheckBox(importText(title));
    option->setFont(TypeStyles::regular13().font());
    option->setChecked(true);
    if (subtitle)
        option->setProperty("subtitle", importText(subtitle));
    return option;
}

QStringList RestoreSetupViewController::playlistNames() const
{
    QStringList names;
    // Null entries and missing or empty names are skipped: a null entry, an unnamed playlist, Mix
    // and Mix again give Mix, Mix.
    for (const PlaylistPtr& playlist : portable_->playlists())
        if (const std::optional<QString> name = playlist ? playlist->name() : std::nullopt; name && !name->isEmpty())
            names << *name;
    return names;
}

void RestoreSetupViewController::selectScope(const Sync::SyncSourceScope& scope)
{
    // Set first, because the three refreshes below read scope_. A name the snapshot lacks is
    // accepted too; its summary then counts 0 songs.
    scope_ = scope;
    rebuildScopeMenu();
    updateScopeButtonTitle();
    updateSummary();
}

void RestoreSetupViewController::rebuildScopeMenu()
{
    // Clearing deletes the menu's own actions, so a pointer to an item must not be kept across a
    // change of scope. The ticks are set afresh by comparing each item's scope with scope_.
    scopeMenu_->clear();
    const auto add = [&](const QString& title, const Sync::SyncSourceScope& scope) {
        QAction* item = scopeMenu_->addAction(title);
        item->setCheckable(true);
        item->setChecked(scope == scope_);
        // Queued: the menu is rebuilt after the event of the item that was chosen.
        connect(
            item, &QAction::triggered, this, [this, scope] { selectScope(scope); }, Qt::QueuedConnection);
    };
    add(importText("Restore.Setup.EntireLibrary"), Sync::SyncSourceScope::library());
    for (const QString& name : playlistNames())
        add(name, Sync::SyncSourceScope::playlist(name));
}

void RestoreSetupViewController::updateScopeButtonTitle()
{
    scopeButton_->setText(scope_.kind == Sync::SyncSourceScope::Kind::library
                              ? importText("Restore.Setup.EntireLibrary")
                              : scope_.playlistName);
}

qsizetype RestoreSetupViewController::songCount(const Sync::SyncSourceScope& scope) const
{
    if (scope.kind == Sync::SyncSourceScope::Kind::library)
        return qsizetype(portable_->songs().size());
    // The first match wins: with one Mix of 12 songs ahead of another Mix of 5, both menu items
    // count 12. A playlist without a name cannot match, since an empty optional is unequal to any
    // string.
    for (const PlaylistPtr& playlist : portable_->playlists())
        if (playlist && playlist->name() == scope.playlistName)
            return qsizetype(playlist->songs().size());
    return 0;
}

void RestoreSetupViewController::updateSummary()
{
    summaryLabel_->setText(importText("Restore.Setup.SongCount").arg(songCount(scope_)));
}

// Runs on each switch of an option and once while the card is built. Playlists alone do not bring
// up the notice.
void RestoreSetupViewController::toggleChanged()
{
    // Likes and plays need the other device's user to allow them: the notice says so.
    noticeLabel_->setVisible(favorites_->isChecked() || playHistory_->isChecked());
}

void RestoreSetupViewController::confirmRestore()
{
    // With all three options off the choice is still handed on, as three false values, so the
    // handler has to cope with that.
    if (onRestore)
        onRestore({scope_, playlists_->isChecked(), favorites_->isChecked(), playHistory_->isChecked()});
}

} // namespace Tolva
