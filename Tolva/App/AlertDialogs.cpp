/*
 * Builds message boxes that open without blocking and give their outcome back through callbacks.
 * Both entry points take a box from makeBox, add their buttons, connect to its signals and end
 * with open(). A box deletes itself on close, so what the callbacks need lives in shared pointers
 * that the connections hold.
 */
#include "Tolva/App/AlertDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace Tolva {

QMessageBox* AlertDialogs::currentBox() const
{
    return current_;
}

QMessageBox* AlertDialogs::makeBox(const QString& title, const QString& message)
{
    auto* box = new QMessageBox(parent_ ? parent_() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // Window modality needs a parent to block, so a box without one blocks the whole application
    // instead.
    box->setWindowModality(box->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    box->setText(title);
    box->setInformativeText(message);
    // A guarded pointer: it turns null once the box is deleted.
    current_ = box;
    return box;
}

void AlertDialogs::presentOnTop(const AlertDescription& alert)
{
    QMessageBox* box = makeBox(alert.title, alert.message);
    auto actions = std::make_shared<std::vector<std::pair<QAbstractButton*, std::function<void()>>>>();
    for (const AlertDescription::Button& button : alert.buttons) {
        const QMessageBox::ButtonRole role = button.style == AlertDescription::Button::Style::cancel ? QMessageBox::RejectRole
                                             : button.style == AlertDescription::Button::Style::destructive
                                                 ? QMessageBox::DestructiveRole
                                                 : QMessageBox::AcceptRole;
        actions->emplace_back(box->addButton(button.title, role), button.action);
    }
    // This button is not in actions, so a click on it just closes the box.
    if (alert.buttons.empty())
        box->addButton(QMessageBox::Ok);
    // The chosen button's action runs once the box has closed.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [actions](QAbstractButton* clicked) {
        for (const auto& [button, action] : *actions)
            if (button == clicked && action)
                action();
    });
    box->open();
}

void AlertDialogs::confirmDeletion(const DeleteConfirmationRequest& request, std::function<void(bool)> answer)
{
    QMessageBox* box = makeBox(request.title, request.message);
    box->setIcon(QMessageBox::Warning);
    QAbstractButton* remove = box->addButton(request.deleteTitle, QMessageBox::DestructiveRole);
    box->addButton(request.cancelTitle, QMessageBox::RejectRole);
    // Any way the box closes other than Delete answers no, exactly once.
    auto answered = std::make_shared<bool>(false);
    const auto reply = [answer, answered](bool confirmed) {
        if (*answered)
            return;
        *answered = true;
        if (answer)
            answer(confirmed);
    };
    QObject::connect(box, &QMessageBox::buttonClicked, box, [reply, remove](QAbstractButton* clicked) { reply(clicked == remove); });
    // Fires after a click too; the flag then drops this second answer. A box that goes without a
    // click arrives here as a no.
    QObject::connect(box, &QObject::destroyed, [reply] { reply(false); });
    box->open();
}

} // namespace Tolva
