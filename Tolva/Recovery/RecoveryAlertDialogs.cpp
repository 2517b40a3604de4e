/*
 * Shows alerts and a progress window without waiting for them: each call opens its dialogue and
 * returns, and what the user chose runs later from the event loop. The dialogues delete themselves
 * on closing, and the guarded pointers kept to them then become null by themselves.
 */
#include "Tolva/Recovery/RecoveryAlertDialogs.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace Tolva {

RecoveryAlertDialogs::RecoveryAlertDialogs(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}

QMessageBox* RecoveryAlertDialogs::currentBox() const
{
    return current_.data();
}

QProgressDialog* RecoveryAlertDialogs::progressDialog() const
{
    return progress_.data();
}

void RecoveryAlertDialogs::present(const RecoveryAlert& alert)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* box = new QMessageBox(parent());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(alert.title);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(alert.isActionSheet ? QMessageBox::Question : QMessageBox::Warning);
    for (const RecoveryAlert::Button& button : alert.buttons) {
        QPushButton* made = box->addButton(button.title, button.role == RecoveryAlert::Button::Role::cancel
                                                             ? QMessageBox::RejectRole
                                                             : QMessageBox::AcceptRole);
        // The action is copied, since the alert may be gone by the time of the click. A button
        // without an action just closes the box.
        QObject::connect(made, &QPushButton::clicked, box, [action = button.action] {
            if (action)
                // After the box has closed, so that the next alert is not stacked on it.
                QTimer::singleShot(0, action);
        });
        // Makes Esc and the window's close button count as this button.
        if (button.role == RecoveryAlert::Button::Role::cancel)
            box->setEscapeButton(made);
    }
    current_ = box;
    box->open();
}

void RecoveryAlertDialogs::showProgress(const QString& title, const QString& message)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A busy indicator without a button: the restore cannot be cancelled half-way.
    auto* dialog = new QProgressDialog(title + QLatin1Char('\n') + message, QString(), 0, 0, parent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setCancelButton(nullptr);
    // Without this Qt would hold the dialogue back for its default delay of a few seconds.
    dialog->setMinimumDuration(0);
    dialog->setWindowModality(Qt::WindowModal);
    progress_ = dialog;
    dialog->show();
}

void RecoveryAlertDialogs::dismissProgress(std::function<void()> then)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (progress_)
        progress_->close();
    // Runs on the next turn whether or not a progress window was open, so a caller may rely on its
    // continuation, and an alert shown from it comes after the window has closed.
    QTimer::singleShot(0, [then = std::move(then)] {
        if (then)
            then();
    });
}

} // namespace Tolva
