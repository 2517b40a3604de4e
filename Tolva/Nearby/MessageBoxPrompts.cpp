#include "Tolva/Nearby/MessageBoxPrompts.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMessageBox>
#include <QPushButton>

namespace Tolva {

MessageBoxPrompts::MessageBoxPrompts(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

MessageBoxPrompts::~MessageBoxPrompts()
{
    for (const auto& [title, box] : shown_) {
        if (box)
            box->deleteLater();
    }
}

QString MessageBoxPrompts::text(const QString& key)
{
    const QString multipeer = VeskKitCore::localizedString(key, QStringLiteral("Multipeer"));
    if (!multipeer.startsWith(QStringLiteral("**")))
        return multipeer;
    return VeskKitCore::localizedString(key);
}

void MessageBoxPrompts::present(Multipeer::AlertDefinition alert)
{
    TOLVA_ASSERT_MAIN_THREAD();
    std::erase_if(shown_, [](const auto& entry) { return entry.second.isNull(); });
    auto* box = new QMessageBox(parent_ ? parent_() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // Titles and buttons name the device where their text has a place for it.
    const auto named = [&alert](const QString& key) {
        const QString value = text(key);
        return value.contains(QStringLiteral("%1")) ? value.arg(alert.displayName) : value;
    };
    const QString title = named(alert.title);
    QString message = text(alert.message);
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
    QObject::connect(box, &QMessageBox::buttonClicked, box, [actions](QAbstractButton* clicked) {
        for (const auto& [button, action] : actions) {
            if (button == clicked && action)
                action();
        }
    });
    shown_.emplace_back(alert.title, box);
    box->open();
}

void MessageBoxPrompts::dismiss(const QString& title)
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (auto& [key, box] : shown_) {
        if (key == title && box) {
            box->disconnect(); // its actions do not run
            box->close();
        }
    }
    std::erase_if(shown_, [&](const auto& entry) { return entry.first == title || entry.second.isNull(); });
}

} // namespace Tolva
