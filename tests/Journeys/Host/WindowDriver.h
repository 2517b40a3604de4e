#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace Journeys {

// What a user can see and reach in the program's windows, found by what it shows: a widget's text or
// accessible name, a row or tile of a list, an item of the menu bar, of an open menu or of a tab bar.
struct Control {
    QString text;        // what matched
    QString kind;        // "widget", "row", "action", "tab"
    QPointer<QWidget> owner; // the widget that receives the click (a view's viewport, the menu bar)
    QRect rect;          // in the owner's coordinates, already cut to what is visible
    bool enabled = true;
    bool checked = false;
    bool current = false; // a selected or current row
};

// Acts on the windows only as a person would: a click lands on whatever `childAt` finds at the control's
// visible centre (so a control covered by another fails), keys go to whatever holds the focus. Commands and
// answers are JSON objects. Main thread only.
class WindowDriver {
public:
    // `mainWindow`: where commands go when no menu, dialog or other window of the program is in front.
    explicit WindowDriver(QWidget* mainWindow);

    // The answer to one command and, for an action (a click, keys), its delivery: the caller sends the
    // answer first, since the action may open a modal dialog whose loop must go on serving commands.
    struct Outcome {
        QJsonObject answer;
        std::function<void()> delivery;
    };
    Outcome perform(const QJsonObject& command);

private:
    QWidget* frontWindow(const QString& which) const;
    static void activateIfNoneIs(QWidget* window);
    std::vector<Control> controls(QWidget* window) const;
    std::optional<Control> find(const QJsonObject& command, QString* error) const;
    QJsonObject describe(const Control& control) const;

    QJsonObject click(const QJsonObject& command, std::function<void()>* delivery) const;
    QJsonObject keys(const QJsonObject& command, std::function<void()>* delivery) const;
    QJsonObject type(const QJsonObject& command, std::function<void()>* delivery) const;
    QJsonObject wheel(const QJsonObject& command, std::function<void()>* delivery) const;
    QJsonObject drag(const QJsonObject& command, std::function<void()>* delivery) const;
    QJsonObject texts(const QJsonObject& command) const;
    QJsonObject windows() const;
    QJsonObject focus() const;
    QJsonObject shot(const QJsonObject& command) const;
    QJsonObject resize(const QJsonObject& command) const;

    QPointer<QWidget> main_;
};

} // namespace Journeys
