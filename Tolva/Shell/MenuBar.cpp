/*
 * Turns the menu model into Qt menus and actions, and sends what is triggered back to the command
 * handler. A rebuild refills the menus in place, while a single menu is refilled just before it
 * shows; both go through fill and makeAction with a state asked of the handler at that moment. A
 * triggered action is checked against a fresh state before it is passed on, because its enabled
 * look may be stale. The opening_ flag links the two paths: it decides whether a validated key
 * command may be shown disabled. The handler is held weakly, and once it is gone nothing is built
 * or sent.
 */
#include "Tolva/Shell/MenuBar.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace Tolva {

namespace {

// The command of a validated key command, kept live while its menu is closed.
constexpr const char* liveKeyProperty = "tolvaLiveKey";

// Named keys and the two control characters are matched by hand; other text is parsed by
// QKeySequence and its first key is taken. The modifiers are then added as bits, so "N" with
// command and shift gives CTRL | SHIFT | Key_N.
QKeySequence sequenceFor(const MenuModel::KeyEquivalent& shortcut)
{
    int modifiers = 0;
    if (shortcut.modifiers & MenuModel::command)
        modifiers |= Qt::CTRL;
    if (shortcut.modifiers & MenuModel::shift)
        modifiers |= Qt::SHIFT;
    if (shortcut.modifiers & MenuModel::option)
        modifiers |= Qt::ALT;
    const QString& key = shortcut.key;
    int code = 0;
    if (key == QLatin1String("Left"))
        code = Qt::Key_Left;
    else if (key == QLatin1String("Right"))
        code = Qt::Key_Right;
    else if (key == QLatin1String("Up"))
        code = Qt::Key_Up;
    else if (key == QLatin1String("Down"))
        code = Qt::Key_Down;
    else if (key == QLatin1String("\b"))
        code = Qt::Key_Backspace;
    else if (key == QLatin1String(" "))
        code = Qt::Key_Space;
    else
        return QKeySequence(QKeySequence(key)[0].key() | modifiers);
    return QKeySequence(code | modifiers);
}

// Text being typed owns its keys: Space and Backspace without a modifier never reach a command there.
bool textFieldHasFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // Only the widget's class is tested, so a read-only text view counts as typing too.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QAbstractSpinBox*>(focus))
        return true;
    // An editable combo box holds the focus itself on behalf of its inner line edit, so the casts
    // above do not find it.
    auto* combo = qobject_cast<QComboBox*>(focus);
    return combo && combo->isEditable();
}

} // namespace

// The argument goes in before the suffix is appended, so a percent sign in the suffix is never
// taken for a place marker. "Add to %1" with the argument "Mix" and the suffix "…" becomes "Add to
// Mix…".
QString menuText(const MenuModel::Title& title)
{
    QString text = title.literal ? title.key : VeskKitCore::localizedString(title.key, title.table);
    if (!title.argument.isEmpty())
        text = text.arg(title.argument);
    return text + title.suffix;
}

// The bar is the QObject parent, so this object is destroyed with it.
MenuBar::MenuBar(QMenuBar* bar, std::weak_ptr<MenuCommandHandling> handler)
    : QObject(bar), bar_(bar), handler_(std::move(handler))
{
    rebuild();
}

void MenuBar::rebuild()
{
    const auto handler = handler_.lock();
    if (!bar_ || !handler)
        return;
    const auto menus = MenuModel::buildMenuBar(handler->menuState());
    const QList<QAction*> existing = bar_->actions();
    // A menu is known by its position in the bar. Reusing the QMenu at that position keeps its two
    // connections, which would be doubled if they were made again on each rebuild.
    for (int index = 0; index < int(menus.size()); ++index) {
        QMenu* menu = nullptr;
        if (index < existing.size() && existing.at(index)->menu()) {
            menu = existing.at(index)->menu();
            menu->clear();
        } else {
            menu = bar_->addMenu(QString());
            menu->setObjectName(menus[std::size_t(index)].identifier);
            connect(menu, &QMenu::aboutToShow, this, [this, index] { refreshMenu(index); });
            connect(menu, &QMenu::aboutToHide, this, [this, menu] { keepKeysLive(menu); });
        }
        menu->setTitle(menuText(menus[std::size_t(index)].title));
        fill(menu, menus[std::size_t(index)].groups);
    }
}

void MenuBar::refreshMenu(int index)
{
    const auto handler = handler_.lock();
    if (!bar_ || !handler)
        return;
    const auto menus = MenuModel::buildMenuBar(handler->menuState());
    const QList<QAction*> existing = bar_->actions();
    // The index was captured when the menu was made, so it is checked again against the bar and
    // the model as they are now.
    if (index >= existing.size() || index >= int(menus.size()) || !existing.at(index)->menu())
        return;
    QMenu* menu = existing.at(index)->menu();
    menu->clear();
    // Raised only around the fill, since makeAction reads it: left on, a later rebuild would
    // disable key commands in closed menus.
    opening_ = true;
    fill(menu, menus[std::size_t(index)].groups);
    opening_ = false;
}

// Qt does not fire the shortcut of a disabled action. An item shown disabled for lack of a
// selection must therefore be enabled again as its menu hides, or its key would stay dead after
// the selection changes.
void MenuBar::keepKeysLive(QMenu* menu)
{
    const auto handler = handler_.lock();
    if (!handler)
        return;
    for (QAction* action : menu->actions())
        if (const QVariant live = action->property(liveKeyProperty); live.isValid())
            action->setEnabled(handler->answers(live.value<MenuCommand>()));
}

void MenuBar::fill(QMenu* menu, const std::vector<MenuModel::Group>& groups)
{
    bool first = true;
    for (const MenuModel::Group& group : groups) {
        // Skipped before the separator is considered: groups of 2, 0 and 3 items get one
        // separator, not two.
        if (group.items.empty())
            continue;
        if (!first)
            menu->addSeparator();
        first = false;
        QActionGroup* choices = nullptr; // the group's exclusive choices, shown as radio items
        for (const MenuModel::Item& item : group.items) {
            QAction* action = makeAction(menu, item);
            if (!item.radio)
                continue;
            // Made at the group's first radio item, so choices in one group do not uncheck those
            // in another.
            if (!choices)
                choices = new QActionGroup(menu);
            choices->addAction(action);
        }
    }
}

QAction* MenuBar::makeAction(QMenu* menu, const MenuModel::Item& item)
{
    if (!item.submenu.empty() || item.builtOnOpen != MenuModel::BuiltOnOpen::never) {
        QMenu* sub = menu->addMenu(menuText(item.title));
        if (item.builtOnOpen == MenuModel::BuiltOnOpen::afterThisSong) {
            // Built when it opens, from the queue and player of that moment.
            connect(sub, &QMenu::aboutToShow, this, [this, sub] {
                const auto handler = handler_.lock();
                sub->clear();
                if (handler)
                    fill(sub, MenuModel::buildAfterThisSong(handler->afterSongState()));
            });
            // Never empty, so that the platform shows it as a submenu.
            sub->addAction(QString())->setVisible(false);
        } else {
            fill(sub, item.submenu);
        }
        return sub->menuAction();
    }
    const auto handler = handler_.lock();
    // False without a command, which leaves an item that has none disabled.
    const auto answered = [&](std::optional<MenuCommand> command) {
        return command && handler && handler->answers(*command);
    };
    QAction* action = menu->addAction(menuText(item.title));
    if (item.command)
        action->setObjectName(menuCommandKey(*item.command));
    // A validated key command's state follows the moment (the selection, which announces no change): it is
    // shown as the state says while its menu is open, and stays live in between, checked as it fires.
    const bool liveKey = item.validated && item.shortcut && item.command;
    // Take a validated key command that is answered but whose state says disabled: while opening
    // it is (false or (true and false)), so off; in a rebuild it is (false or (true and true)), so
    // on. An unanswered command is off in both.
    action->setEnabled((item.enabled || (liveKey && !opening_)) && answered(item.command));
    // An invalid variant stores no property, which is how keepKeysLive knows to leave the action
    // alone.
    action->setProperty(liveKeyProperty, liveKey ? QVariant::fromValue(*item.command) : QVariant());
    // An unset value means no check mark at all; false means checkable but unchecked.
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(*item.checked);
    }
    bool unmodifiedKey = false;
    if (item.shortcut) {
        action->setShortcut(sequenceFor(*item.shortcut));
        action->setShortcutContext(Qt::ApplicationShortcut);
        unmodifiedKey = item.shortcut->modifiers == MenuModel::none;
    }
    // The command and playlist are copied into the lambda because the item belongs to a model that
    // is gone once the menu is filled.
    if (item.command)
        connect(action, &QAction::triggered, this,
                [this, command = *item.command, playlist = item.playlist, unmodifiedKey] {
                    trigger(command, playlist, unmodifiedKey);
                });
    if (item.alternateTitle && item.alternateCommand) {
        // Option+key: the alternate as an action of its own beside the command.
        QAction* alternate = menu->addAction(menuText(*item.alternateTitle));
        alternate->setObjectName(menuCommandKey(*item.alternateCommand));
        alternate->setEnabled(answered(item.alternateCommand));
        if (item.shortcut) {
            auto shortcut = *item.shortcut;
            // With option always added, the alternate's shortcut has a modifier, hence the false
            // passed as unmodifiedKey below. Ctrl+S on the item gives Ctrl+Alt+S here.
            shortcut.modifiers |= MenuModel::option;
            alternate->setShortcut(sequenceFor(shortcut));
            alternate->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(alternate, &QAction::triggered, this,
                [this, alternateCommand = *item.alternateCommand] { trigger(alternateCommand, std::nullopt, false); });
    }
    // The main action, not the alternate, is what fill puts in a radio group.
    return action;
}

void MenuBar::trigger(MenuCommand command, std::optional<std::size_t> playlist, bool unmodifiedKey)
{
    if (unmodifiedKey && textFieldHasFocus())
        return;
    const auto handler = handler_.lock();
    if (!handler)
        return;
    // A key command may fire without its menu having opened: check it against the moment first.
    const auto validation = MenuModel::validate(command, handler->menuState());
    // An unset enabled value means the model has no objection; only an explicit false stops the
    // command here.
    if ((validation.enabled && !*validation.enabled) || !handler->answers(command))
        return;
    if (playlist)
        handler->performOnPlaylist(command, *playlist);
    else
        handler->perform(command);
}

// The search by object name reaches into submenus too. Refilling a menu deletes its actions, so
// the pointer must not be kept across a rebuild or an opening.
QAction* MenuBar::actionFor(MenuCommand command) const
{
    return bar_ ? bar_->findChild<QAction*>(menuCommandKey(command)) : nullptr;
}

} // namespace Tolva
