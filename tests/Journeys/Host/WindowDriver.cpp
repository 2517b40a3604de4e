// The driver that finds controls by what they show and acts on them only as a person could reach them.
#include "WindowDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <set>

namespace Journeys {

namespace {

// Brings rich and plain text to one form so that commands can be matched against what the eye
// reads. Markup is rendered away and every run of blanks or line breaks becomes one space:
// "<b>Play</b>  all" gives "Play all".
QString plain(QString text)
{
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return text.simplified();
}

// A button's or menu item's text as shown: its mnemonic marks and its shortcut column left out.
QString shownActionText(QString text)
{
    // In a menu item's text the shortcut column follows a tab, so "&Open\tCtrl+O" is cut to
    // "&Open" before the mnemonic mark goes.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    // A doubled mark stands for a real ampersand, so it is parked as a control character while the
    // single marks are removed. "Save && &Quit" passes through "Save \x01 Quit" and ends as "Save
    // & Quit". Removing the single marks first would lose both halves of the pair.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.simplified();
}

// The part of `rect` (in `widget`'s coordinates) that its ancestors leave visible, in the same coordinates.
QRect visiblePart(const QWidget* widget, const QRect& rect)
{
    // The rectangle climbs the parent chain: each round moves it into the parent's coordinates and
    // cuts it to the parent's bounds. A widget 100 wide at x 10 in a parent 60 wide becomes 10 to
    // 110, is cut to 10 to 60, and goes back as 0 to 50. Siblings lying on top are not considered
    // here; callers learn of those through childAt.
    QRect inWindow = rect & widget->rect();
    const QWidget* current = widget;
    while (!inWindow.isEmpty() && !current->isWindow()) {
        inWindow.translate(current->pos());
        current = current->parentWidget();
        inWindow &= current->rect();
    }
    // When the walk stopped early the rectangle is still in some ancestor's coordinates and its
    // position means nothing, but shifting it keeps it empty, and emptiness is what callers test.
    return inWindow.translated(-widget->mapTo(widget->window(), QPoint(0, 0)));
}

// isVisible stays true for a widget scrolled out of its area, so the clipped rectangle has to be
// checked as well.
bool showing(const QWidget* widget)
{
    return widget->isVisible() && !visiblePart(widget, widget->rect()).isEmpty();
}

// Names a widget for error messages and for the "coveredBy" and "focus" fields: class first, then
// object name, accessible name and shown text where there are any. Null is accepted and gives
// "nothing", which the focus answers rely on when no widget has the focus.
QString describeWidget(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QStringLiteral(" \"") + widget->objectName() + QLatin1Char('"');
    if (!widget->accessibleName().isEmpty())
        text += QStringLiteral(" named \"") + widget->accessibleName() + QLatin1Char('"');
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        text += QStringLiteral(" showing \"") + shownActionText(button->text()) + QLatin1Char('"');
    // Label texts can run to paragraphs, so only the first 60 characters go into the message.
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
        text += QStringLiteral(" showing \"") + plain(label->text()).left(60) + QLatin1Char('"');
    return text;
}

// A check box or radio button takes a click only on its mark and label, not on the rest of its row.
QRect clickablePart(QWidget* widget, const QRect& visible)
{
    const bool check = qobject_cast<QCheckBox*>(widget);
    if (!check && !qobject_cast<QRadioButton*>(widget))
        return visible;
    // The cast holds because one of the two casts above succeeded, and both classes derive from
    // QAbstractButton.
    const auto* button = static_cast<QAbstractButton*>(widget);
    QStyleOptionButton option;
    option.initFrom(button);
    // The style works out the clickable area from the option, and initFrom fills in neither text
    // nor icon. Without these three lines the label would count for nothing in the measurement.
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect area = widget->style()->subElementRect(
        check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &option, widget);
    // If the mark and label are scrolled out while the rest of the row still shows, the overlap is
    // empty. The whole visible part is returned then, so that the control keeps a rectangle with a
    // centre.
    const QRect part = area & visible;
    return part.isEmpty() ? visible : part;
}

// Adds one Control for each non-empty text the widget offers, so a single widget can appear
// several times with the same rectangle. A line edit can give three: its content, its placeholder
// and its accessible name. The entries differ in their text alone, and whichever one matches leads
// to the same click.
void addWidgetTexts(QWidget* widget, std::vector<Control>& found)
{
    const QRect visible = clickablePart(widget, visiblePart(widget, widget->rect()));
    const auto add = [&](const QString& text, bool checked = false) {
        if (!text.isEmpty())
            found.push_back({text, QStringLiteral("widget"), widget, visible, widget->isEnabled(), checked, widget->hasFocus()});
    };
    if (const auto* button = qobject_cast<QAbstractButton*>(widget))
        add(shownActionText(button->text()), button->isChecked());
    else if (const auto* label = qobject_cast<QLabel*>(widget))
        add(plain(label->text()));
    else if (const auto* line = qobject_cast<QLineEdit*>(widget)) {
        add(line->text());
        add(line->placeholderText());
    } else if (const auto* combo = qobject_cast<QComboBox*>(widget))
        add(combo->currentText());
    else if (const auto* group = qobject_cast<QGroupBox*>(widget))
        add(shownActionText(group->title()));
    else if (const auto* edit = qobject_cast<QTextEdit*>(widget))
        add(edit->toPlainText().simplified());
    else if (const auto* plainEdit = qobject_cast<QPlainTextEdit*>(widget))
        add(plainEdit->toPlainText().simplified());
    add(widget->accessibleName());
}

// Finds the items by probing the viewport with indexAt on a grid, rather than by walking the
// model. That works alike for lists, trees and tiles, and yields just the items that are on
// screen. Headers are item views too, but their sections are not rows, so they are passed over.
void addRows(QAbstractItemView* view, std::vector<Control>& found)
{
    if (!view->model() || qobject_cast<QHeaderView*>(view))
        return;
    QWidget* viewport = view->viewport();
    const QRect area = visiblePart(viewport, viewport->rect());
    std::set<QPersistentModelIndex> seen;
    // With the area's top at 0, the probes fall at y 1, 7, 13, 19 and so on. A row 20 pixels high
    // is hit four times in each column and kept once, through `seen`. An item thinner than the
    // step can slip between two probes, while a smaller step costs more indexAt calls.
    constexpr int step = 6;
    for (int y = area.top() + 1; y < area.bottom(); y += step)
        for (int x = area.left() + 1; x < area.right(); x += step) {
            const QModelIndex index = view->indexAt(QPoint(x, y));
            if (!index.isValid() || !seen.insert(QPersistentModelIndex(index)).second)
                continue;
            const QRect rect = view->visualRect(index) & area;
            if (rect.isEmpty())
                continue;
            // A row counts as enabled only if both the view and the item are, so every row of a
            // disabled list is reported as disabled.
            const bool enabled = view->isEnabled() && (index.flags() & Qt::ItemIsEnabled);
            const bool selected = view->selectionModel() && view->selectionModel()->isSelected(index);
            const bool current = view->currentIndex() == index;
            // An item without a check mark has no data for this role, and an empty value reads as
            // 0, which is unchecked.
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            std::set<QString> texts;
            // An item may be found by what it displays or by its accessible text. When the two are
            // equal after trimming, the set keeps the row from being listed twice, which would
            // upset the counting of `nth`.
            for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)}) {
                const QString text = index.data(role).toString().simplified();
                if (!text.isEmpty() && texts.insert(text).second)
                    found.push_back({text, QStringLiteral("row"), viewport, rect, enabled, checked || selected, current});
            }
        }
}

// Shared by the menu bar and open menus, which both hold actions but are asked for an action's
// place through their own method, hence the `geometry` callback. Its rectangle must be in the
// owner's coordinates.
void addActions(QWidget* owner, const QList<QAction*>& actions, const std::function<QRect(QAction*)>& geometry,
                std::vector<Control>& found)
{
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        // An action whose rectangle is empty or wholly clipped is left out, since no click could
        // land on it.
        const QRect rect = visiblePart(owner, geometry(action));
        if (rect.isEmpty())
            continue;
        found.push_back({shownActionText(action->text()), QStringLiteral("action"), owner, rect, action->isEnabled(),
                         action->isChecked(), false});
    }
}

// The order is x, y, width, height, so the last two numbers are a size and not the opposite
// corner.
QJsonArray rectArray(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// An absent or unknown `how` means an exact match, and case counts in all three ways. Most sources
// of text were simplified beforehand, so a wanted text with a line break or doubled spaces will
// not equal a label or row.
bool matches(const QString& text, const QString& wanted, const QString& how)
{
    if (how == QLatin1String("contains"))
        return text.contains(wanted);
    if (how == QLatin1String("starts"))
        return text.startsWith(wanted);
    return text == wanted;
}

// A missing or unknown name falls back to the left button, so a plain click command need not name
// one.
Qt::MouseButton buttonNamed(const QString& name)
{
    if (name == QLatin1String("right"))
        return Qt::RightButton;
    if (name == QLatin1String("middle"))
        return Qt::MiddleButton;
    return Qt::LeftButton;
}

// Reads names joined by plus signs in either case, such as "Ctrl+Shift". Names it does not know
// are skipped without an error, and blanks are not trimmed, so "ctrl + shift" sets neither
// modifier.
Qt::KeyboardModifiers modifiersNamed(const QString& names)
{
    Qt::KeyboardModifiers modifiers;
    for (const QString& name : names.toLower().split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("ctrl"))
            modifiers |= Qt::ControlModifier;
        else if (name == QLatin1String("shift"))
            modifiers |= Qt::ShiftModifier;
        else if (name == QLatin1String("alt"))
            modifiers |= Qt::AltModifier;
        else if (name == QLatin1String("meta"))
            modifiers |= Qt::MetaModifier;
    }
    return modifiers;
}

QJsonObject failure(const QString& error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// Adds the mark to the fields already gathered, so that a caller can test "ok" in any answer. A
// field of that name in `object` would be overwritten.
QJsonObject success(QJsonObject object = {})
{
    object.insert(QStringLiteral("ok"), true);
    return object;
}

// The drag a widget of `window` began and whose exec already returned (see WindowDriver::drag).
QPointer<QDrag> startedDrag(QWidget* window)
{
    // A QDrag is a child of the widget that began it, so a search through the window's object tree
    // finds it. Null tells the caller that no drag has begun yet.
    const QList<QDrag*> drags = window->findChildren<QDrag*>();
    return drags.isEmpty() ? nullptr : drags.back();
}

// The widget a drop at `point` of `window` goes to: the one there that accepts drops, or an ancestor.
QWidget* dropTarget(QWidget* window, const QPoint& point)
{
    // childAt gives null where the window has no child, in which case the window itself is the
    // first candidate. The climb stops at the window, and null is returned if nothing on the way
    // accepts drops.
    QWidget* widget = window->childAt(point);
    if (!widget)
        widget = window;
    while (!widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    return widget->acceptDrops() ? widget : nullptr;
}

// Moves `drag` from `from` to `to` (in `window`'s coordinates) and drops it there, as a drag loop does.
void playDrag(QWidget* window, const QPointer<QDrag>& drag, const QPoint& from, const QPoint& to)
{
    // Four steps give five points, both ends included: from x 100 to x 300 they are 100, 150, 200,
    // 250 and 300. The last point is exactly `to`, so after the loop `over` is the widget under
    // the drop.
    constexpr int steps = 4;
    QPointer<QWidget> over;
    bool accepted = false;
    // The handlers run below may delete the drag or the widget under it, so both are held as
    // QPointers and tested again before they are used.
    for (int step = 0; step <= steps && drag && window; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        QWidget* target = dropTarget(window, at);
        // On a change of widget the old one is told of the leave before the new one gets its
        // enter, and the acceptance starts again from false, because the old widget's answer says
        // nothing about the new one.
        if (target != over) {
            if (over) {
                QDragLeaveEvent leave;
                QApplication::sendEvent(over, &leave);
            }
            over = target;
            accepted = false;
            if (over) {
                QDragEnterEvent enter(over->mapFrom(window, at), drag->supportedActions(), drag->mimeData(), Qt::LeftButton, {});
                QApplication::sendEvent(over, &enter);
                accepted = enter.isAccepted();
            }
        }
        // A widget that refuses the enter event is sent no move events.
        if (!over || !accepted)
            continue;
        QDragMoveEvent move(over->mapFrom(window, at), drag->supportedActions(), drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(over, &move);
        accepted = move.isAccepted();
    }
    if (!over || !drag)
        return;
    // The widget under the end did not take the drag, so it gets a leave in place of a drop and
    // can clear whatever drop mark it shows.
    if (!accepted) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(over, &leave);
        return;
    }
    QDropEvent drop(QPointF(over->mapFrom(window, to)), drag->supportedActions(), drag->mimeData(), Qt::LeftButton, {});
    QApplication::sendEvent(over, &drop);
}

} // namespace

// The window is held as a QPointer and not owned. Once it is destroyed, commands that fall back to
// it find no window and answer with a failure.
WindowDriver::WindowDriver(QWidget* mainWindow) : main_(mainWindow) {}

void WindowDriver::activateIfNoneIs(QWidget* window)
{
    // A window manager gives the activation back to the window in front once a dialog closes; the
    // offscreen platform has none, so keys typed then would reach no window's shortcuts.
    if (QApplication::activeWindow() || !window->isVisible())
        return;
    // The activation may arrive as an event. Running the pending events here lets callers read the
    // new focus straight afterwards, but it also means that other queued work can run within this
    // call.
    window->activateWindow();
    QCoreApplication::processEvents();
}

// Turns a command's "window" value into a window. "main" gives the main window even while a dialog
// is in front, "popup" and "modal" give null when there is none, and other names are compared with
// the titles of visible windows. An empty name or "front" tries the popup, then the modal dialog,
// then the active window.
QWidget* WindowDriver::frontWindow(const QString& which) const
{
    if (which == QLatin1String("main"))
        return main_;
    if (which == QLatin1String("popup"))
        return QApplication::activePopupWidget();
    if (which == QLatin1String("modal"))
        return QApplication::activeModalWidget();
    if (!which.isEmpty() && which != QLatin1String("front")) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowTitle() == which)
                return window;
        return nullptr;
    }
    // The order follows who gets the input: a menu opened from a dialog takes clicks and keys
    // before the dialog does, and the dialog before the windows it blocks.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    return main_;
}

std::vector<Control> WindowDriver::controls(QWidget* window) const
{
    std::vector<Control> found;
    if (!window)
        return found;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren leaves out the window itself, yet an open menu is its own window and holds the
    // actions, so without this its items would not be found.
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (widget != window && widget->isWindow())
            continue;
        if (!showing(widget))
            continue;
        // The widget's own texts come first, then the parts that are painted inside it and are not
        // widgets of their own: rows, actions and tabs.
        addWidgetTexts(widget, found);
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            addRows(view, found);
        else if (auto* bar = qobject_cast<QMenuBar*>(widget))
            addActions(bar, bar->actions(), [bar](QAction* action) { return bar->actionGeometry(action); }, found);
        else if (auto* menu = qobject_cast<QMenu*>(widget))
            addActions(menu, menu->actions(), [menu](QAction* action) { return menu->actionGeometry(action); }, found);
        else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            // Here `current` marks the open tab, and `checked` stays false.
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect rect = visiblePart(tabs, tabs->tabRect(i));
                if (!rect.isEmpty())
                    found.push_back({shownActionText(tabs->tabText(i)), QStringLiteral("tab"), tabs, rect,
                                     tabs->isTabEnabled(i), false, tabs->currentIndex() == i});
            }
        }
    }
    // In reading order, so that "the second Play" means what a person would take it to mean.
    std::stable_sort(found.begin(), found.end(), [window](const Control& a, const Control& b) {
        // Positions are compared in window coordinates, as each rectangle is relative to its own
        // owner. Rows are not rounded: a control at (200, 40) comes before one at (10, 42), though
        // they look level. The stable sort leaves entries at the same point in the order they were
        // added, so a widget's shown text precedes its accessible name.
        const QPoint pa = a.owner->mapTo(window, a.rect.topLeft());
        const QPoint pb = b.owner->mapTo(window, b.rect.topLeft());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

// Picks the control that a command describes by "text", "match", "kind" and "nth". It returns
// disabled and covered controls too, so each action decides for itself what to refuse. `error`
// must not be null and is written only when nothing is returned.
std::optional<Control> WindowDriver::find(const QJsonObject& command, QString* error) const
{
    QWidget* window = frontWindow(command.value(QStringLiteral("window")).toString());
    if (!window) {
        *error = QStringLiteral("no such window");
        return std::nullopt;
    }
    const QString wanted = command.value(QStringLiteral("text")).toString();
    const QString how = command.value(QStringLiteral("match")).toString();
    const QString kind = command.value(QStringLiteral("kind")).toString();
    // Counts from zero among the matches in reading order: with 2, two matches are passed over and
    // the third is returned. With "contains" and no text everything matches, so kind "tab" and nth
    // 1 pick the second visible tab.
    int nth = command.value(QStringLiteral("nth")).toInt(0);
    for (const Control& control : controls(window)) {
        if (!kind.isEmpty() && control.kind != kind)
            continue;
        if (!matches(control.text, wanted, how))
            continue;
        if (nth-- == 0)
            return control;
    }
    *error = QStringLiteral("nothing showing \"%1\" in %2").arg(wanted, describeWidget(window));
    return std::nullopt;
}

// Reports a control in its window's coordinates, using the same test at the centre as click does.
// "coveredBy" is present only when another widget lies there, so its absence means that the point
// belongs to the control.
QJsonObject WindowDriver::describe(const Control& control) const
{
    QWidget* window = control.owner->window();
    const QRect inWindow(control.owner->mapTo(window, control.rect.topLeft()), control.rect.size());
    QWidget* hit = window->childAt(inWindow.center());
    if (!hit)
        hit = window;
    // A child of the owner at that point does not count as a cover, since it is part of the
    // control as the user sees it.
    const bool reachable = hit == control.owner || control.owner->isAncestorOf(hit);
    QJsonObject object{{QStringLiteral("text"), control.text},
                       {QStringLiteral("kind"), control.kind},
                       {QStringLiteral("class"), QString::fromLatin1(control.owner->metaObject()->className())},
                       {QStringLiteral("rect"), rectArray(inWindow)},
                       {QStringLiteral("enabled"), control.enabled},
                       {QStringLiteral("checked"), control.checked},
                       {QStringLiteral("current"), control.current}};
    if (!reachable)
        object.insert(QStringLiteral("coveredBy"), describeWidget(hit));
    return object;
}

// Everything that can fail is checked here, and the events themselves are put into `delivery`,
// which stays unset on failure. The point and target are fixed at this time. The delivery captures
// values and a QPointer, so it can run after this call has returned.
QJsonObject WindowDriver::click(const QJsonObject& command, std::function<void()>* delivery) const
{
    QString error;
    const std::optional<Control> control = find(command, &error);
    if (!control)
        return failure(error);
    const Qt::MouseButton button = buttonNamed(command.value(QStringLiteral("button")).toString());
    // A row that takes no selection (a heading) still reaches its list's context menu, as on a desktop.
    const bool toListMenu = button == Qt::RightButton && control->kind == QLatin1String("row") && control->owner->isEnabled();
    if (!control->enabled && !toListMenu)
        return failure(QStringLiteral("\"%1\" is disabled").arg(control->text));
    QWidget* window = control->owner->window();
    const QPoint point = control->owner->mapTo(window, control->rect.center());
    QWidget* hit = window->childAt(point);
    if (!hit)
        hit = window;
    if (hit != control->owner && !control->owner->isAncestorOf(hit))
        return failure(QStringLiteral("\"%1\" is covered by %2").arg(control->text, describeWidget(hit)));
    const Qt::KeyboardModifiers modifiers = modifiersNamed(command.value(QStringLiteral("modifiers")).toString());
    const int count = command.value(QStringLiteral("count")).toInt(1);
    // The events go to the widget found at the point, which may be a child of the owner, and so
    // the position is translated into that widget's coordinates.
    QPointer<QWidget> target(hit);
    const QPoint local = hit->mapFrom(window, point);
    *delivery = [target, local, button, modifiers, count] {
        if (!target)
            return;
        // The pointer arrives with no button held before the press, so the widget can update its
        // hover state first.
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::NoButton, Qt::NoButton,
                         modifiers);
        QApplication::sendEvent(target, &move);
        // Any of these events may run a handler that deletes the widget, for instance by closing
        // its dialog, so the pointer is tested again before each further event.
        if (!target)
            return;
        QTest::mousePress(target, button, modifiers, local);
        // The desktop asks for the context menu as the right button goes down.
        if (button == Qt::RightButton && target) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, local, target->mapToGlobal(local), modifiers);
            QApplication::sendEvent(target, &menu);
        }
        if (target)
            QTest::mouseRelease(target, button, modifiers, local);
        // The complete double click is press, release, double-click event, release: the third
        // event stands in for a second press and needs a release of its own. Counts other than 2
        // give a single click.
        if (count == 2 && target) {
            QTest::mouseDClick(target, button, modifiers, local);
            if (target)
                QTest::mouseRelease(target, button, modifiers, local);
        }
    };
    // Built before the delivery runs, so "checked" and "current" show the state before the click.
    return success(describe(*control));
}

// "keys" may be one string or an array of them, and one string may hold several chords, as in
// "Ctrl+K, Ctrl+C". All are parsed before any is sent, so a string that yields no key fails the
// whole command with nothing typed.
QJsonObject WindowDriver::keys(const QJsonObject& command, std::function<void()>* delivery) const
{
    QStringList sequences;
    const QJsonValue value = command.value(QStringLiteral("keys"));
    if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            sequences.append(item.toString());
    else
        sequences.append(value.toString());
    std::vector<QKeyCombination> combinations;
    for (const QString& text : sequences) {
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        if (sequence.isEmpty())
            return failure(QStringLiteral("not a key: ") + text);
        for (int i = 0; i < sequence.count(); ++i)
            combinations.push_back(sequence[i]);
    }
    QWidget* window = frontWindow(command.value(QStringLiteral("window")).toString());
    if (!window || !window->windowHandle())
        return failure(QStringLiteral("no window takes keys"));
    QPointer<QWindow> target(window->windowHandle());
    // Done before the answer is built, because the "focus" field below should name the widget that
    // the first key will reach.
    activateIfNoneIs(window);
    *delivery = [target, combinations] {
        for (const QKeyCombination& combination : combinations) {
            // A key may close the window it went to, or open another in front of it.
            QWindow* into = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : target.data();
            // An open menu takes the keys although the focus window may still be the one beneath
            // it, so the popup overrides the focus window.
            if (QWidget* popup = QApplication::activePopupWidget(); popup && popup->windowHandle())
                into = popup->windowHandle();
            if (!into)
                return;
            QTest::keyClick(into, combination.key(), combination.keyboardModifiers());
        }
    };
    return success({{QStringLiteral("focus"), describeWidget(QApplication::focusWidget())}});
}

// Sends text one character at a time to the window that has the focus at that moment, so a handler
// that moves the focus midway also redirects the rest. Unlike keys, it does not look for an open
// popup.
QJsonObject WindowDriver::type(const QJsonObject& command, std::function<void()>* delivery) const
{
    const QString text = command.value(QStringLiteral("text")).toString();
    QWidget* window = frontWindow(command.value(QStringLiteral("window")).toString());
    if (!window || !window->windowHandle())
        return failure(QStringLiteral("no window takes keys"));
    QPointer<QWindow> target(window->windowHandle());
    activateIfNoneIs(window);
    *delivery = [target, text] {
        for (const QChar character : text) {
            QWindow* into = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : target.data();
            if (!into)
                return;
            // toLatin1 gives 0 for a character outside Latin-1, which leads to the unknown key
            // below.
            const char ascii = character.toLatin1();
            // Letters and digits get the key code of their upper case form: "a" and "A" both give
            // Key_A, "7" gives Key_7. Punctuation such as "," has an unknown key, but the event
            // still carries the character as its text, and that is what an edit field inserts.
            const Qt::Key key = (character.isLetterOrNumber() && ascii != 0) ? Qt::Key(QChar(ascii).toUpper().unicode())
                                : character == QLatin1Char(' ')            ? Qt::Key_Space
                                                                           : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, into, key, QString(character), Qt::NoModifier);
        }
    };
    return success({{QStringLiteral("focus"), describeWidget(QApplication::focusWidget())}});
}

// Turns the wheel over the control's centre. Unlike click, it refuses neither a disabled nor a
// covered control: whatever lies at that point gets the event.
QJsonObject WindowDriver::wheel(const QJsonObject& command, std::function<void()>* delivery) const
{
    QString error;
    const std::optional<Control> control = find(command, &error);
    if (!control)
        return failure(error);
    QWidget* window = control->owner->window();
    const QPoint point = control->owner->mapTo(window, control->rect.center());
    QWidget* hit = window->childAt(point);
    if (!hit)
        hit = window;
    // In Qt's units 120 is one notch of a common wheel, and a negative dy scrolls down. The
    // default also applies when only "dx" is given, so a purely sideways turn has to pass dy as 0.
    const QPoint angle(command.value(QStringLiteral("dx")).toInt(0), command.value(QStringLiteral("dy")).toInt(-120));
    const Qt::KeyboardModifiers modifiers = modifiersNamed(command.value(QStringLiteral("modifiers")).toString());
    QPointer<QWidget> target(hit);
    const QPoint local = hit->mapFrom(window, point);
    *delivery = [target, local, angle, modifiers] {
        if (!target)
            return;
        QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // Despite its name the helper sets the flag on any event. It marks the wheel as coming
        // from the window system.
        QSpontaneKeyEvent::setSpontaneous(&event);
        // Through notify: sendEvent marks the event synthesized, and a synthesized wheel never travels
        // up from the widget under the pointer to the area that scrolls.
        QApplication::instance()->notify(target, &event);
    };
    return success(describe(*control));
}

// "from" and "to" are each a complete description as find takes it. Both must lie in the same
// window, since the end point is mapped into the window of `from`. Only the start is checked for
// being covered; at the end, the widget on top decides about the drop.
QJsonObject WindowDriver::drag(const QJsonObject& command, std::function<void()>* delivery) const
{
    QString error;
    const std::optional<Control> from = find(command.value(QStringLiteral("from")).toObject(), &error);
    if (!from)
        return failure(error);
    const std::optional<Control> to = find(command.value(QStringLiteral("to")).toObject(), &error);
    if (!to)
        return failure(error);
    QWidget* window = from->owner->window();
    const QPoint start = from->owner->mapTo(window, from->rect.center());
    const QPoint end = to->owner->mapTo(window, to->rect.center());
    QWidget* hit = window->childAt(start);
    if (!hit || (hit != from->owner && !from->owner->isAncestorOf(hit)))
        return failure(QStringLiteral("\"%1\" is covered by %2").arg(from->text, describeWidget(hit)));
    QPointer<QWidget> source(hit);
    QPointer<QWidget> top(window);
    *delivery = [source, top, start, end] {
        if (!source || !top)
            return;
        QTest::mousePress(source, Qt::LeftButton, {}, source->mapFrom(top, start));
        constexpr int steps = 8;
        int step = 1;
        QPointer<QDrag> started;
        // Moving in steps lets the source pass its drag distance: over 160 pixels each move covers
        // 20. The loop ends once a drag exists, and `step` is then one past the move that began
        // it, which is why `step - 1` gives the point reached. A drag begun by the second move
        // leaves step at 3, so the rest starts from 2/8 of the way, at 40 pixels.
        for (; step <= steps && source && top && !started; ++step) {
            const QPoint at = start + (end - start) * step / steps;
            QMouseEvent move(QEvent::MouseMove, QPointF(source->mapFrom(top, at)), QPointF(top->mapToGlobal(at)),
                             Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(source, &move);
            started = startedDrag(top);
        }
        // No drag began, so this was an ordinary press and move, and the release at the end
        // completes it.
        if (!started) {
            if (source && top)
                QTest::mouseRelease(source, Qt::LeftButton, {}, source->mapFrom(top, end));
            return;
        }
        // The drag began, but the offscreen platform has no drag loop: its exec returned at once, leaving
        // the drag object until the event loop deletes it. What a desktop's drag loop does from here on is
        // done in its stead: the widgets under the rest of the path are told, the one under the end gets
        // the drop, and the release ends the drag rather than reaching the list.
        playDrag(top, started, start + (end - start) * (step - 1) / steps, end);
        // The press set this bit in QTest's own record of held buttons, and no release was sent to
        // clear it. Left set, later test events would report the left button as still down.
        QTestPrivate::qtestMouseButtons.setFlag(Qt::LeftButton, false);
    };
    // Says only that both ends were found and the start was reachable. Whether the drop was taken
    // has to be asked with a later command.
    return success();
}

// Lists the controls in the order in which find counts them, covered and disabled ones included.
QJsonObject WindowDriver::texts(const QJsonObject& command) const
{
    QWidget* window = frontWindow(command.value(QStringLiteral("window")).toString());
    if (!window)
        return failure(QStringLiteral("no such window"));
    QJsonArray list;
    for (const Control& control : controls(window))
        list.append(describe(control));
    return success({{QStringLiteral("window"), window->windowTitle()}, {QStringLiteral("controls"), list}});
}

QJsonObject WindowDriver::windows() const
{
    QJsonArray list;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // The geometry is in screen coordinates and includes the window frame, unlike the one that
        // resize answers with.
        list.append(QJsonObject{{QStringLiteral("title"), window->windowTitle()},
                                {QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className())},
                                {QStringLiteral("geometry"), rectArray(window->frameGeometry())},
                                {QStringLiteral("active"), window->isActiveWindow()},
                                {QStringLiteral("modal"), window->isModal()},
                                {QStringLiteral("main"), window == main_.data()}});
    }
    QJsonObject answer{{QStringLiteral("windows"), list}};
    // Without a screen the two fields are left out and the answer still succeeds.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        answer.insert(QStringLiteral("screen"), rectArray(screen->geometry()));
        answer.insert(QStringLiteral("available"), rectArray(screen->availableGeometry()));
    }
    return success(answer);
}

QJsonObject WindowDriver::focus() const
{
    QWidget* widget = QApplication::focusWidget();
    QJsonObject answer{{QStringLiteral("widget"), describeWidget(widget)}};
    // The cast of a null widget gives null, so with no focus the answer holds "nothing" as its
    // widget and neither text nor window.
    if (const auto* line = qobject_cast<QLineEdit*>(widget))
        answer.insert(QStringLiteral("text"), line->text());
    if (widget)
        answer.insert(QStringLiteral("window"), widget->window()->windowTitle());
    return success(answer);
}

QJsonObject WindowDriver::shot(const QJsonObject& command) const
{
    QWidget* window = frontWindow(command.value(QStringLiteral("window")).toString());
    if (!window)
        return failure(QStringLiteral("no such window"));
    const QString path = command.value(QStringLiteral("path")).toString();
    // grab renders the widget itself rather than copying the screen, so other windows in front do
    // not appear. The format is PNG whatever the path's ending.
    if (!window->grab().toImage().save(path, "PNG"))
        return failure(QStringLiteral("could not write ") + path);
    return success();
}

QJsonObject WindowDriver::resize(const QJsonObject& command) const
{
    if (!main_)
        return failure(QStringLiteral("no main window"));
    const QJsonArray size = command.value(QStringLiteral("size")).toArray();
    // Missing entries read as 0. Qt keeps the result within the window's minimum and maximum size,
    // so the answer gives the geometry actually reached and not the one asked for.
    main_->resize(size.at(0).toInt(), size.at(1).toInt());
    return success({{QStringLiteral("geometry"), rectArray(main_->geometry())}});
}

// Routes a command by its "op". Only click, keys, type, wheel and drag fill `delivery`, and only
// when they succeed. For queries and failures it is empty, so the caller must test it before the
// call, as calling an empty std::function throws.
WindowDriver::Outcome WindowDriver::perform(const QJsonObject& command)
{
    const QString op = command.value(QStringLiteral("op")).toString();
    std::function<void()> delivery;
    QJsonObject reply;
    if (op == QLatin1String("click"))
        reply = click(command, &delivery);
    else if (op == QLatin1String("keys"))
        reply = keys(command, &delivery);
    else if (op == QLatin1String("type"))
        reply = type(command, &delivery);
    else if (op == QLatin1String("wheel"))
        reply = wheel(command, &delivery);
    else if (op == QLatin1String("drag"))
        reply = drag(command, &delivery);
    else if (op == QLatin1String("find")) {
        QString error;
        const std::optional<Control> control = find(command, &error);
        reply = control ? success(describe(*control)) : failure(error);
    } else if (op == QLatin1String("texts"))
        reply = texts(command);
    else if (op == QLatin1String("windows"))
        reply = windows();
    else if (op == QLatin1String("focus"))
        reply = focus();
    else if (op == QLatin1String("shot"))
        reply = shot(command);
    else if (op == QLatin1String("resize"))
        reply = resize(command);
    else
        reply = failure(QStringLiteral("unknown command ") + op);
    return {reply, delivery};
}

} // namespace Journeys
