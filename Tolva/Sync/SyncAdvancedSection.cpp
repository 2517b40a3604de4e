/*
 * Shows a folding group of sync options: a header button above three cards that hold the playlist
 * switch, the playlist picker and the automatic sync switch. The constructor builds all widgets
 * and wires their signals; afterwards the owner writes the public playlist fields and calls
 * updatePlaylistPicker() to bring the picker in line with them. User actions go out through the
 * public callbacks, which are checked for being set at the moment they are used. The expanded and
 * enabled flags are shared state that later rebuilds and toggles rely on.
 */
#include "Tolva/Sync/SyncAdvancedSection.h"

#include "Tolva/Sync/InfoItemView.h"
#include "Tolva/Sync/SyncSetupCards.h"

#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace Tolva {

namespace {

QString advancedText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

QLabel* advancedLabel(const char* key, bool title)
{
    QLabel* label = plainLabel(advancedText(key));
    QFont font = TypeStyles::regular11().font();
    if (title)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Stacks the labels top to bottom; a null subtitle or note simply adds no row, as for the picker's
// card. The labels become children of the column once it is placed in the layout.
QWidget* advancedColumn(QLabel* title, QLabel* subtitle, QLabel* note = nullptr)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(title);
    if (subtitle)
        layout->addWidget(subtitle);
    if (note)
        layout->addWidget(note);
    return column;
}

} // namespace

SyncAdvancedSection::SyncAdvancedSection(QWidget* parent)
    : QWidget(parent), header_(new QPushButton(advancedText("SetUpSync.Advanced"))), content_(new QWidget),
      toggle_(new QCheckBox), picker_(new QToolButton), autoSync_(new QCheckBox), playlistsNote_(plainLabel())
{
    header_->setText(header_->text() + QStringLiteral("  \u25BE"));
    header_->setFlat(true);
    header_->setCheckable(false);
    header_->setFont(TypeStyles::medium11().font());
    header_->setObjectName(QStringLiteral("syncAdvancedHeader"));
    toggle_->setObjectName(QStringLiteral("syncPlaylistSwitch"));
    autoSync_->setObjectName(QStringLiteral("syncAutomaticallySwitch"));
    picker_->setPopupMode(QToolButton::InstantPopup);
    picker_->setFont(TypeStyles::regular11().font());
    picker_->setObjectName(QStringLiteral("syncPlaylistPicker"));

    QLabel* toggleTitle = advancedLabel("SetUpSync.Playlist.Toggle.Title", true);
    QLabel* toggleSubtitle = advancedLabel("SetUpSync.Playlist.Toggle.Subtitle", false);
    QLabel* pickerLabel = advancedLabel("SetUpSync.Playlist.Picker.Label", true);
    QLabel* autoTitle = advancedLabel("SetUpSync.AutoSync.Title", true);
    QLabel* autoSubtitle = advancedLabel("SetUpSync.AutoSync.Subtitle", false);
    titles_ = {toggleTitle, pickerLabel, autoTitle};
    playlistsNote_->setFont(TypeStyles::regular11().font());
    playlistsNote_->setWordWrap(true);
    playlistsNote_->setObjectName(QStringLiteral("syncPlaylistsNote"));
    // Hidden explicitly, so that showing the card or unfolding the section doesn't reveal an empty
    // line; setPlaylistsNote() decides from then on.
    playlistsNote_->hide();
    subtitles_ = {toggleSubtitle, autoSubtitle, playlistsNote_};
    toggleCard_ = makeCard("syncPlaylistCard", advancedColumn(toggleTitle, toggleSubtitle, playlistsNote_), toggle_);
    pickerCard_ = makeCard("syncPickerCard", advancedColumn(pickerLabel, nullptr), picker_);
    autoSyncCard_ = makeCard("syncAutoCard", advancedColumn(autoTitle, autoSubtitle), autoSync_);
    // Each names itself for assistive technologies by its title.
    toggle_->setAccessibleName(toggleTitle->text());
    autoSync_->setAccessibleName(autoTitle->text());
    // The picker's card starts hidden and the class doesn't show it again by itself. The switch
    // only reports its change, so revealing the card is left to whoever uses pickerCard().
    pickerCard_->hide();

    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);
    contentLayout->addWidget(toggleCard_);
    contentLayout->addWidget(pickerCard_);
    contentLayout->addWidget(autoSyncCard_);
    // Matches the initial value of expanded_; toggleExpanded() changes both together.
    content_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(header_, 0, Qt::AlignLeft);
    layout->addWidget(content_);

    connect(header_, &QPushButton::clicked, this, &SyncAdvancedSection::toggleExpanded);
    // `clicked` fires for the user's clicks but not for setChecked(), so an owner that fills in
    // the switches doesn't hear its own values back.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (onPlaylistEnabledChanged)
            onPlaylistEnabledChanged(on);
    });
    connect(autoSync_, &QCheckBox::clicked, this, [this](bool on) {
        if (onSyncAutomaticallyChanged)
            onSyncAutomaticallyChanged(on);
    });
    // These two come last: the first needs picker_, the second needs the cards and the filled
    // label lists.
    updatePlaylistPicker();
    themeDidChange();
}

void SyncAdvancedSection::setPlaylistsNote(const QString& note)
{
    playlistsNote_->setText(note);
    playlistsNote_->setVisible(!note.isEmpty());
}

// The left column takes the stretch, which pushes the control to the right edge. The object name
// lets styles and lookups find the card.
QFrame* SyncAdvancedSection::makeCard(const char* name, QWidget* left, QWidget* right)
{
    auto* card = new QFrame;
    card->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(left, 1);
    row->addWidget(right);
    return card;
}

void SyncAdvancedSection::toggleExpanded()
{
    expanded_ = !expanded_;
    content_->setVisible(expanded_);
    header_->setText(advancedText("SetUpSync.Advanced")
                     + (expanded_ ? QStringLiteral("  \u25B4") : QStringLiteral("  \u25BE")));
    // Told after visibility has changed, so the owner measures the new layout.
    if (onLayoutChanged)
        onLayoutChanged();
}

void SyncAdvancedSection::updatePlaylistPicker()
{
    // This can run from inside a triggered action of the same menu. deleteLater() keeps that menu
    // and its actions alive until control is back in the event loop; deleting at once would
    // destroy the sender during its own signal.
    if (menu_) {
        picker_->setMenu(nullptr);
        menu_->deleteLater();
        menu_ = nullptr;
    }
    if (availablePlaylists.isEmpty()) {
        picker_->setText(advancedText("SetUpSync.Playlist.Picker.None"));
        picker_->setEnabled(false);
        return;
    }
    picker_->setEnabled(enabled_);
    // Without a selection the first name is only displayed, not stored: with playlists A and B the
    // button reads A, while selectedPlaylistName stays empty and no action is checked. A selected
    // name that isn't in the list is still shown, also without a check mark.
    picker_->setText(selectedPlaylistName.value_or(availablePlaylists.first()));
    menu_ = new QMenu(picker_);
    QPointer<SyncAdvancedSection> self(this);
    for (const QString& name : availablePlaylists) {
        QAction* action = menu_->addAction(name);
        action->setCheckable(true);
        action->setChecked(selectedPlaylistName == name);
        connect(action, &QAction::triggered, this, [self, name] {
            if (!self)
                return;
            // The choice is stored before the rebuild, so the new title and check mark show it,
            // and the owner is told last, when the picker is complete. `name` is the lambda's own
            // copy and survives the rebuild.
            self->selectedPlaylistName = name;
            self->updatePlaylistPicker();
            if (self->onPlaylistSelected)
                self->onPlaylistSelected(name);
        });
    }
    picker_->setMenu(menu_);
}

// Disables the controls one by one and remembers the flag, so a later updatePlaylistPicker()
// doesn't switch the picker back on. With no playlists the picker stays disabled even when this is
// given true. QWidget::setEnabled() isn't virtual, so call this through the section's own type.
void SyncAdvancedSection::setEnabled(bool enabled)
{
    enabled_ = enabled;
    header_->setEnabled(enabled);
    toggle_->setEnabled(enabled);
    autoSync_->setEnabled(enabled);
    picker_->setEnabled(enabled && !availablePlaylists.isEmpty());
}

void SyncAdvancedSection::themeDidChange()
{
    const Theme theme = Theme::current();
    for (QFrame* card : {toggleCard_, pickerCard_, autoSyncCard_})
        styleSyncCard(card, theme.colors.alternateCellBackground);
    for (QLabel* title : titles_)
        InfoItemView::colourLabel(title, theme.colors.text.primary);
    for (QLabel* subtitle : subtitles_)
        InfoItemView::colourLabel(subtitle, theme.colors.text.secondary);
    // Changes one role in a copy of the current palette, which leaves the header's other colours
    // as they are.
    QPalette headerPalette = header_->palette();
    headerPalette.setColor(QPalette::ButtonText, theme.colors.text.secondary);
    header_->setPalette(headerPalette);
}

} // namespace Tolva
