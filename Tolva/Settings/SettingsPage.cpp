/*
 * Shows one level of the settings tree as a list and carries out what the user does with its rows.
 * Mouse clicks arrive through the delegate's callback and keys through eventFilter; both are
 * passed to SettingsRowsModel, whose outcome tells activate() whether to open another page, a
 * screen or the disconnect question. Changes of defaults, theme, library and nearby peers lead to
 * scheduleReload(), which gathers them into one reload() that resolves the source tree anew.
 */
#include "Tolva/Settings/SettingsPage.h"

#include "Tolva/Settings/SettingsCardDelegate.h"
#include "Tolva/Settings/SettingsHeader.h"
#include "Tolva/Settings/SettingsRowsModel.h"

#include "TolvaCore/Shell/PreferenceResolver.h"
#include "TolvaUI/Theme/Theme.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Notifications/ChangeSignal.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tolva {

namespace {

using Kind = PreferenceNode::Kind;
using Outcome = SettingsRowsModel::Outcome;

} // namespace

SettingsPage::SettingsPage(PreferenceTree source, const QString& title, Navigation navigation, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), navigation_(std::move(navigation)), list_(new QListView(this)),
      rows_(new SettingsRowsModel(this)), delegate_(new SettingsCardDelegate(this))
{
    setWindowTitle(title);
    setObjectName(QStringLiteral("SettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header comes from outside; with the new parent the page owns it and deletes it.
    if (navigation_.header) {
        navigation_.header->setParent(this);
        layout->addWidget(navigation_.header);
    }
    layout->addWidget(list_);
    list_->setModel(rows_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    // The list has the focus, as the page's proxy, so its keys have to be caught here before it
    // handles them itself.
    list_->installEventFilter(this);
    list_->setAccessibleName(title);
    setFocusProxy(list_);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, Theme::current().colors.contentBackground);
    list_->setPalette(palette);
    delegate_->clicked = [this](int row, std::optional<int> part, QPoint global) { clicked(row, part, global); };
    // Put off and not run at once, because reload() gives the model its nodes anew and this signal
    // comes from the model itself.
    connect(rows_, &SettingsRowsModel::settingChanged, this, [this] { scheduleReload(); });
    reload();
    observe();
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::observe()
{
    // Written on any thread; the list is redrawn on the GUI thread, once for a run of them. A setting's
    // change covers the folder sources and the app icon, which are stored as settings.
    VeskKitCore::DefaultsEvents::follow(this, [this](const VeskKitCore::Defaults::Key&) { scheduleReload(); });
    connect(&Theme::dataChanges(), &VeskKitCore::ChangeSignal::changed, this, &SettingsPage::scheduleReload);
    // Both sources are optional; with the page as receiver the connections end when it is
    // destroyed.
    if (navigation_.library)
        connect(navigation_.library, &LibraryEvents::changed, this, &SettingsPage::scheduleReload);
    if (navigation_.nearby)
        connect(navigation_.nearby, &Multipeer::NearbyEvents::peerStatusChanged, this, &SettingsPage::scheduleReload);
}

// The first call in a run queues a reload and the rest return at once: ten changes before the
// queue is served cost one reload. The queued block holds a QPointer because the page may be
// closed before it runs.
void SettingsPage::scheduleReload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (reloadScheduled_)
        return;
    reloadScheduled_ = true;
    QPointer<SettingsPage> self(this);
    VeskKitCore::onMainQueue([self] {
        if (self)
            self->reload();
    });
}

void SettingsPage::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Cleared first, so a change that comes in during the reload queues another instead of being
    // lost.
    reloadScheduled_ = false;
    const int current = list_->currentIndex().row();
    rows_->setNodes(PreferenceResolver::resolve(source_), navigation_.header != nullptr);
    // A connection row redraws itself after its own action, on a later turn.
    QPointer<SettingsPage> self(this);
    for (int row = 0; row < rows_->rowCount(); ++row)
        if (const auto& node = rows_->row(row).node; node->kind == Kind::connection)
            node->update = [self] {
                VeskKitCore::onMainQueue([self] {
                    if (self)
                        self->list_->viewport()->update();
                });
            };
    // Kept by row number, as the nodes may be new; if the list has become shorter than that, no
    // row is restored.
    if (current >= 0 && current < rows_->rowCount())
        list_->setCurrentIndex(rows_->index(current));
    if (navigation_.header)
        navigation_.header->refresh();
}

void SettingsPage::activate(int row)
{
    // Also covers -1, which eventFilter passes on when the list has no current row.
    if (row < 0 || row >= rows_->rowCount())
        return;
    const PreferenceNodePtr node = rows_->row(row).node;
    switch (rows_->activate(row)) {
    case Outcome::openGroup:
        if (navigation_.push) {
            // The child gets no header. It is given originalChildren where the node has them,
            // because it resolves its source itself on every reload.
            Navigation child{navigation_.push, navigation_.screenFor, nullptr, navigation_.library};
            navigation_.push(new SettingsPage(node->originalChildren.value_or(node->children), node->title, child));
        }
        break;
    case Outcome::openScreen:
        if (navigation_.push && navigation_.screenFor)
            if (QWidget* screen = navigation_.screenFor(*node))
                navigation_.push(screen);
        break;
    case Outcome::confirmDisconnect:
        confirmDisconnect(node);
        break;
    case Outcome::changed:
    case Outcome::nothing:
        break;
    }
}

void SettingsPage::clicked(int row, std::optional<int> part, QPoint globalPosition)
{
    list_->setCurrentIndex(rows_->index(row));
    const auto& shown = rows_->row(row);
    // A hit part decides before anything else, so a swatch or remove button never also activates
    // its row.
    if (part) {
        rows_->choose(row, *part);
        return;
    }
    if (shown.kind == SettingsRowsModel::RowKind::row && shown.node->kind == Kind::multipleChoice) {
        showChoices(row, globalPosition);
        return;
    }
    activate(row);
}

void SettingsPage::showChoices(int row, QPoint globalPosition)
{
    const PreferenceNodePtr node = rows_->row(row).node;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this function and delete itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<int> chosen = SettingsRowsModel::chosenIndex(*node);
    for (int option = 0; option < node->optionLabels.size(); ++option) {
        QAction* action = menu->addAction(node->optionLabels.at(option));
        action->setCheckable(true);
        action->setChecked(chosen == option);
        QPointer<SettingsPage> self(this);
        connect(action, &QAction::triggered, this, [self, row, option, node] {
            // The list may have been redrawn since: only the same row is changed.
            if (self && row < self->rows_->rowCount() && self->rows_->row(row).node == node)
                self->rows_->choose(row, option);
        });
    }
    menu->popup(globalPosition);
}

void SettingsPage::confirmDisconnect(const PreferenceNodePtr& node)
{
    auto* box = new QMessageBox(QMessageBox::Question, VeskKitCore::localizedString("Connection.LastFM.DisconnectTitle", "Settings"),
                                VeskKitCore::localizedString("Connection.LastFM.DisconnectDescription", "Settings"), QMessageBox::Cancel, this);
    QPushButton* disconnect = box->addButton(VeskKitCore::localizedString("Disconnect", "Localizable"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPointer<SettingsPage> self(this);
    // Runs after open() has returned, since the box does not block. Cancel changes nothing;
    // Disconnect calls manage and then redraws, because the row's label depends on the status.
    connect(box, &QMessageBox::buttonClicked, this, [self, node, disconnect](QAbstractButton* button) {
        if (button != disconnect || !self)
            return;
        if (node->manage)
            node->manage();
        self->scheduleReload();
    });
    box->open();
}

namespace {

// The same keys that eventFilter handles below. A key handled there but missing here could be
// taken by a program shortcut before it reaches the list.
bool worksRows(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Left || key == Qt::Key_Right
           || key == Qt::Key_Delete;
}

} // namespace

// A key comes in two steps: Qt first sends ShortcutOverride, and accepting it makes Qt deliver the
// key as a normal KeyPress instead of triggering a shortcut. Returning true for the KeyPress keeps
// the list's own handling from running; other keys, such as Up and Down, pass on to the list.
bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The program's shortcuts (Space plays and pauses) wait while a row has the key.
    if (watched == list_ && event->type() == QEvent::ShortcutOverride && worksRows(static_cast<QKeyEvent*>(event)->key())
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        return true;
    }
    if (watched != list_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int row = list_->currentIndex().row();
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(row);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        rows_->step(row, static_cast<QKeyEvent*>(event)->key() == Qt::Key_Right ? 1 : -1);
        return true;
    // Consumed on every row, but only a synced peer's row is acted on, with the same part 0 as its
    // remove button.
    case Qt::Key_Delete:
        if (row >= 0 && rows_->row(row).kind == SettingsRowsModel::RowKind::row && rows_->row(row).node->kind == Kind::syncedPeer)
            rows_->choose(row, 0);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace Tolva
