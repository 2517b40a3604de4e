/*
 * Puts the steps of a restore on screen for the flow that drives it, and passes the user's answers
 * back through callbacks. The picker comes first; the setup card or the folder import then waits
 * for it to go before taking its place. Both cards are held through QPointer, so a destroyed card
 * reads as absent and later calls meant for it do nothing. Cards the flow closes itself are
 * dismissed with Result::success, which keeps their closed handlers quiet.
 */
#include "Tolva/Sync/RestoreFlowWidgets.h"

#include "Tolva/Sync/RestoreSetupViewController.h"

#include "TolvaCore/Nearby/Trust/DeviceAlert.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace Tolva {

namespace {

using Result = VeskKit::CardModalViewController::InteractionResult;

// A card closed by the user, not by the flow, ends the flow.
std::function<void(Result)> closedByUser(std::function<void()> closed)
{
    // Each dismissal made in this class passes Result::success, so the setup card taking over from
    // the picker does not report the picker as closed. An empty handler is accepted.
    return [closed = std::move(closed)](Result result) {
        if (result != Result::success && closed)
            closed();
    };
}

struct AlertKeys {
    const char* title;
    const char* message;
};

AlertKeys keysOf(RestoreAlert alert)
{
    switch (alert) {
    case RestoreAlert::declined:
        return {"Restore.Peer.Declined.Title", "Restore.Peer.Declined.Message"};
    case RestoreAlert::failed:
        return {"Restore.Peer.Failed.Title", "Restore.Peer.Failed.Message"};
    case RestoreAlert::userStateDeclined:
        return {"Restore.Peer.UserStateDeclined.Title", "Restore.Peer.UserStateDeclined.Message"};
    // Shares the return after the switch, which also gives a value outside the listed cases a
    // valid pair of keys. With no default, compilers can warn when a new alert lacks a case.
    case RestoreAlert::busy:
        break;
    }
    return {"Restore.Peer.Busy.Title", "Restore.Peer.Busy.Message"};
}

} // namespace

RestoreFlowWidgets::RestoreFlowWidgets(Parts parts) : parts_(std::move(parts)) { }

RestoreFlowWidgets::~RestoreFlowWidgets() = default;

void RestoreFlowWidgets::showPicker(PickerHandlers handlers)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* picker = new SearchingForTolvasViewController(parts_.peers, parts_.events);
    picker->onSelectPeer = std::move(handlers.selectPeer);
    picker->onSelectFolder = std::move(handlers.selectFolder);
    picker->dismissAction = closedByUser(std::move(handlers.closed));
    picker_ = picker;
    picker->presentOver();
    // Arrows and Return choose a row at once.
    picker->tableView()->setFocus();
}

void RestoreFlowWidgets::setPickerWaiting(bool waiting)
{
    if (picker_)
        picker_->setWaiting(waiting);
}

void RestoreFlowWidgets::confirmTrust(const Multipeer::Peer& peer, const QString& code,
                                      std::function<void(bool)> answer)
{
    // The prompts are held weakly. Once they are gone nobody can be asked, so the answer is no,
    // given before this method returns.
    const auto prompts = parts_.prompts.lock();
    if (!prompts)
        return answer(false);
    Multipeer::AlertDefinition question = Multipeer::deviceAlert(Multipeer::DeviceRequest::restoreFrom, peer, code);
    question.primaryActions = [answer] { answer(true); };
    question.cancelActions = [answer] { answer(false); };
    prompts->present(std::move(question));
}

void RestoreFlowWidgets::showSetup(std::shared_ptr<const PortableLibrary> snapshot, SetupHandlers handlers)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* setup = new RestoreSetupViewController(std::move(snapshot));
    setup->onRestore = std::move(handlers.restore);
    setup->dismissAction = closedByUser(std::move(handlers.closed));
    // Set before the card is presented, so hasSetup() is already true while the picker is still
    // closing.
    setup_ = setup;
    // The card may be gone by the time the picker's dismissal calls present, hence the guarded
    // pointer.
    QPointer<RestoreSetupViewController> card(setup);
    const auto present = [card] {
        if (!card)
            return;
        card->presentOver();
        card->scopeButton()->setFocus();
    };
    if (!picker_)
        return present();
    // The picker's place is taken once it has gone.
    picker_->dismiss(Result::success, present);
}

void RestoreFlowWidgets::setSetupWaiting(bool waiting)
{
    if (setup_)
        setup_->setWaiting(waiting);
}

void RestoreFlowWidgets::closeSetup()
{
    if (setup_)
        setup_->dismiss(Result::success);
}

void RestoreFlowWidgets::openFolderPicker()
{
    // Copied so that the callback does not reach into this object, which may be gone once the
    // picker has closed.
    const std::function<void()> importFolder = parts_.importFolder;
    const auto open = [importFolder] {
        if (importFolder)
            importFolder();
    };
    if (!picker_)
        return open();
    picker_->dismiss(Result::success, open);
}

void RestoreFlowWidgets::alert(RestoreAlert alert, const QString& deviceName, std::function<void()> acknowledged)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const AlertKeys keys = keysOf(alert);
    const auto text = [](const char* key) {
        return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Import"));
    };
    auto* box = new QMessageBox(parts_.window ? parts_.window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText); // the name is the device's own
    box->setIcon(alert == RestoreAlert::userStateDeclined ? QMessageBox::Information : QMessageBox::Warning);
    box->setWindowTitle(text(keys.title));
    box->setText(text(keys.title));
    box->setInformativeText(text(keys.message).arg(deviceName));
    // The format set on the box covers its main text only. setInformativeText() creates this
    // label, so the lookup has to come after it; the name is internal to Qt, hence the null check.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(VeskKitCore::localizedString(QStringLiteral("OK")));
    // finished comes for Ok and for Escape alike, so the flow goes on however the user closes the
    // box.
    if (acknowledged)
        QObject::connect(box, &QMessageBox::finished, box, [acknowledged](int) { acknowledged(); });
    box->open();
}

} // namespace Tolva
