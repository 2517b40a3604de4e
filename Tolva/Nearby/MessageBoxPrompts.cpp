/*
 * Puts questions to the user in message boxes and keeps a list of those still open, so that they
 * can be withdrawn by title key, by device or by both. The three dismiss methods differ only in
 * the test they hand to close(). Boxes delete themselves once closed, so a null pointer in the
 * list marks a finished question, which the next present() or close() drops.
 */
#include "Tolva/Nearby/MessageBoxPrompts.h"

#include "TolvaCore/Nearby/Trust/PairingCode.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMessageBox>
#include <QPushButton>

namespace Tolva {

MessageBoxPrompts::MessageBoxPrompts(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

MessageBoxPrompts::~MessageBoxPrompts()
{
    // Deletion waits for the event loop, so a box whose button handler is still running is not
    // destroyed under it.
    for (const Shown& shown : shown_) {
        if (shown.box)
            shown.box->deleteLater();
    }
}

QString MessageBoxPrompts::text(const QString& key)
{
    // A result that starts with "**" is taken to mean that the table lacks the key.
    const QString multipeer = VeskKitCore::localizedString(key, QStringLiteral("Multipeer"));
    if (!multipeer.startsWith(QStringLiteral("**")))
        return multipeer;
    return VeskKitCore::localizedString(key);
}

void MessageBoxPrompts::present(Multipeer::AlertDefinition alert)
{
    TOLVA_ASSERT_MAIN_THREAD();
    std::erase_if(shown_, [](const Shown& entry) { return entry.box.isNull(); });
    auto* box = new QMessageBox(parent_ ? parent_() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // Titles and buttons name the device where their text has a place for it.
    const QString device = Multipeer::deviceName(alert.displayName, alert.fingerprint);
    // The check for "%1" matters because arg() on a text without a place for it logs a warning.
    const auto named = [&device](const QString& key) {
        const QString value = text(key);
        return value.contains(QStringLiteral("%1")) ? value.arg(device) : value;
    };
    const QString title = named(alert.title);
    QString message = text(alert.message);
    // Each pass fills the lowest-numbered place left, so the arguments must come in the order of
    // those numbers.
    for (const QString& argument : alert.messageArguments)
        message = message.arg(argument);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(alert.pairingCode.isEmpty() ? message : message + QStringLiteral("\n\n") + alert.pairingCode);
    std::vector<std::pair<QAbstractButton*, std::function<void()>>> actions;
    QPushButton* primary = box->addButton(named(alert.primaryTitle), QMessageBox::AcceptRole);
    actions.emplace_back(primary, alert.primaryActions);
    for (const Multipeer::AlertButton& button : alert.otherButtons)
        actions.emplace_back(box->addButton(named(button.title), QMessageBox::ActionRole), button.action);
    if (!alert.cancelTitle.isEmpty())
        actions.emplace_back(box->addButton(named(alert.cancelTitle), QMessageBox::RejectRole), alert.cancelActions);
    box->setDefaultButton(primary);
    // The actions are copied into the handler because the alert is gone when this method returns,
    // while the box is still open. A button without an action just closes the box.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [actions](QAbstractButton* clicked) {
        for (const auto& [button, action] : actions) {
            if (button == clicked && action)
                action();
        }
    });
    // The key is stored, not the localised title, since the dismiss methods compare keys.
    shown_.push_back({alert.title, alert.fingerprint, box});
    box->open();
}

void MessageBoxPrompts::close(const std::function<bool(const Shown&)>& which)
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const Shown& shown : shown_) {
        if (which(shown) && shown.box) {
            shown.box->disconnect(); // its actions do not run
            shown.box->close();
        }
    }
    // Boxes just closed are deleted later and their pointers are not null yet, so the test is
    // applied again to drop them too.
    std::erase_if(shown_, [&](const Shown& entry) { return which(entry) || entry.box.isNull(); });
}

void MessageBoxPrompts::dismiss(const QString& title)
{
    close([&title](const Shown& shown) { return shown.title == title; });
}

void MessageBoxPrompts::dismissQuestion(const QString& title, const QString& fingerprint)
{
    close([&](const Shown& shown) { return shown.title == title && shown.fingerprint == fingerprint; });
}

void MessageBoxPrompts::dismissFor(const QString& fingerprint)
{
    // An empty fingerprint would match every question that was recorded without one.
    if (!fingerprint.isEmpty())
        close([&fingerprint](const Shown& shown) { return shown.fingerprint == fingerprint; });
}

} // namespace Tolva
