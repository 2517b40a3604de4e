/*
 * Shows the settings sections in a sidebar with the chosen section's preferences beside it, and
 * opens the dialogs for grouped switches and for choosing a folder. The model holds the section
 * list and the selected id; a sidebar click goes through selectionMade, which stores the choice
 * there and has the pane build its panels. When the model reports new sections, the pane refreshes
 * first and the window then refills its sidebar, both from the event loop. Both dialogs open
 * without blocking and delete themselves on closing. The model is held by reference, so it must
 * outlive the window.
 */
#include "TolvaAppKitBridge/SettingsWindow.h"

#include "TolvaAppKitBridge/BridgeText.h"

#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace TolvaBridge {

namespace {

// The constructor reads the saved geometry under this key and hideEvent writes it, so changing the
// key drops what users have saved.
const QString frameKey = QStringLiteral("TolvaSettingsWindow");

} // namespace

// The callback captures this while the pane is still being built; the SettingsRows constructor
// only stores it, so nothing runs on the unfinished pane.
SettingsDetailPane::SettingsDetailPane(SettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(model, [this](const SettingsPreference& group) { openConfigureSheet(group); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("detailScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_);
    // Refreshed once the whole update is done, from the model as it is then.
    connect(&model_, &SettingsModel::sidebarItemsChanged, this, [this] {
        if (currentItemId_)
            showItem(*currentItemId_);
    }, Qt::QueuedConnection);
}

// A rebuild deletes the controls of the old content, so it must not run inside a signal from one
// of them. Model updates come in through the queued connection and so run later, from the event
// loop.
void SettingsDetailPane::showItem(const QString& id)
{
    // Stored before the lookup: an id the model does not know leaves the old panels up, but is
    // tried again at the next update.
    currentItemId_ = id;
    const SettingsSidebarItem* item = model_.item(id);
    if (!item)
        return;
    // Every panel is rebuilt: a new content widget replaces the old one whole.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("detailContent"));
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(20, 16, 20, 16);
    stack_->setSpacing(16);
    for (const SettingsPreference& preference : item->preferences)
        if (QWidget* panel = rows_.makePanel(preference))
            stack_->addWidget(panel);
    // Takes up the spare height, so a few short panels stay at the top instead of spreading out.
    stack_->addStretch(1);
    // The scroll area takes ownership and deletes the previous content. The layout has to be set
    // on the widget before this call, or the content would not show.
    scroll_->setWidget(content_);
}

void SettingsDetailPane::openConfigureSheet(const SettingsPreference& group)
{
    // The qualified name is needed because the member function of the same name hides the free
    // one. Passing window() makes the sheet modal to the whole settings window, not just to the
    // pane.
    TolvaBridge::openConfigureSheet(window(), model_, group);
}

SettingsWindow::SettingsWindow(SettingsModel& model) : model_(model)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(text(QStringLiteral("Settings"), QStringLiteral("Settings"), QStringLiteral("Settings")));
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sidebar_ = new QListWidget(central);
    sidebar_->setObjectName(QStringLiteral("settingsSidebar"));
    sidebar_->setFixedWidth(sidebarWidth);
    sidebar_->setIconSize(QSize(18, 18));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSpacing(2);
    sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebar_->setStyleSheet(QStringLiteral("QListWidget::item { padding-left: 8px; }"));
    layout->addWidget(sidebar_);
    detail_ = new SettingsDetailPane(model_, central);
    detail_->setMinimumWidth(400);
    layout->addWidget(detail_, 1);
    setCentralWidget(central);
    resize(680, 620);
    // Minimum and maximum share the height 620, so only the width can change, between 600 and 800.
    setMinimumSize(600, 620);
    setMaximumSize(800, 620);
    // Comes after the default size: with nothing saved it gets an empty array, fails without
    // effect and leaves 680 by 620.
    restoreGeometry(QSettings().value(frameKey).toByteArray());
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this] { selectionMade(); });
    // The pane made above connected to this signal first, and queued calls run in that order, so
    // its refresh comes before reloadSidebar.
    connect(&model_, &SettingsModel::sidebarItemsChanged, this, [this] { reloadSidebar(); }, Qt::QueuedConnection);
    reloadSidebar();
}

void SettingsWindow::reloadSidebar()
{
    // Clearing the list and setting the row would otherwise emit currentRowChanged midway;
    // selectionMade is called by hand at the end instead, once the list is complete.
    const QSignalBlocker quiet(sidebar_);
    sidebar_->clear();
    for (const SettingsSidebarItem& item : model_.sidebarItems()) {
        auto* row = new QListWidgetItem(QIcon::fromTheme(item.symbolName), item.title, sidebar_);
        row->setData(Qt::UserRole, item.id);
        row->setSizeHint(QSize(sidebarWidth - 20, 32));
    }
    // Finds the row of the model's selected id again: with the second of three sections selected,
    // row becomes 1. If there is no selection or its section is gone, the first row is taken, and
    // with no sections row stays -1 and the pane is left as it is.
    int row = -1;
    const auto& items = model_.sidebarItems();
    for (std::size_t i = 0; i < items.size() && model_.selectedItemId(); ++i)
        if (items[i].id == *model_.selectedItemId()) {
            row = int(i);
            break;
        }
    if (row < 0 && !items.empty())
        row = 0;
    sidebar_->setCurrentRow(row);
    if (row >= 0)
        selectionMade();
}

void SettingsWindow::selectionMade()
{
    // Rows and sections are matched by position. Between a model change and the queued reload the
    // list can be longer than the model's, so row 4 with three sections left is ignored.
    const int row = sidebar_->currentRow();
    const auto& items = model_.sidebarItems();
    if (row < 0 || std::size_t(row) >= items.size())
        return;
    const QString& id = items[std::size_t(row)].id;
    model_.select(id);
    // A new description already rebuilt the pane for the section it shows.
    if (detail_->currentItemId() != id)
        detail_->showItem(id);
    setWindowTitle(items[std::size_t(row)].title);
}

void SettingsWindow::updateTitle()
{
    const auto& items = model_.sidebarItems();
    if (items.empty())
        return;
    // An id without a matching section gives null here, and the title then falls back to the first
    // section's.
    const SettingsSidebarItem* selected = model_.selectedItemId() ? model_.item(*model_.selectedItemId()) : nullptr;
    setWindowTitle(selected ? selected->title : items.front().title);
}

void SettingsWindow::showWindow()
{
    // Centres the window only when it is hidden, so asking again for an open window leaves it
    // where the user put it. On a free area of 1920 by 1080 from the origin, a 680 by 620 window
    // goes to 959 - 339 = 620 across and 539 - 309 = 230 down.
    if (!isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    updateTitle();
    show();
    raise();
    activateWindow();
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    // Closing hides the window without destroying it, so the geometry is saved here and not in a
    // destructor.
    QSettings().setValue(frameKey, saveGeometry());
    QMainWindow::hideEvent(event);
}

// The switches are the children of the group's first child, so both levels must exist; otherwise
// nothing opens and the result is null. The returned sheet deletes itself when closed, so a caller
// must not hold a plain pointer beyond that.
QDialog* openConfigureSheet(QWidget* window, const SettingsModel& model, const SettingsPreference& group)
{
    if (!window || !group.children || group.children->empty() || !group.children->front().children)
        return nullptr;
    auto* sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("configureSheet"));
    sheet->setWindowTitle(group.title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedSize(420, 520);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(20, 20, 20, 16);
    auto* panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("groupPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Picked out before any row is built, so that the last-row flag falls on the last switch
    // shown. For a switch, a text preference and a switch, the list has two entries and index 1 is
    // the last, even if other kinds follow.
    std::vector<const SettingsPreference*> toggles;
    for (const SettingsPreference& child : *group.children->front().children)
        if (child.type == SettingsPreference::Type::boolean)
            toggles.push_back(&child);
    // The configure callback is empty because only toggle rows are requested from this builder.
    const SettingsRows builder(model, {});
    for (std::size_t i = 0; i < toggles.size(); ++i)
        rows->addWidget(builder.makeToggleRow(*toggles[i], i + 1 == toggles.size()));
    outer->addWidget(panel);
    outer->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    auto* separator = new QFrame(sheet);
    separator->setFrameShape(QFrame::HLine);
    layout->addWidget(separator);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 10);
    footer->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), sheet);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    footer->addWidget(done);
    layout->addLayout(footer);
    QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    // Unlike exec(), open() returns at once, so the caller gets the sheet while it is still up.
    sheet->open();
    return sheet;
}

void pickFolder(QWidget* window, Tolva::BridgeFolderCompletion completion)
{
    auto* dialog = new QFileDialog(window, QStringLiteral("Choose a folder for your Tolva music library"));
    dialog->setObjectName(QStringLiteral("folderPicker"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Accepting and cancelling both end in finished, so one connection answers either way. The
    // completion is captured by value because pickFolder has returned by then.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            completion.run(QUrl::fromLocalFile(chosen.front()).toString(QUrl::FullyEncoded));
        else
            completion.run(std::nullopt);
    });
    dialog->open();
}

} // namespace TolvaBridge
