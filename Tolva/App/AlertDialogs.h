#pragma once

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Library/Neighbours/DeleteConfirming.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMessageBox;

namespace Tolva {

// The core's alerts and the delete question as window-modal message boxes over the main window; none
// of them blocks the event loop. Texts from songs and files are shown as plain text. Main thread.
class AlertDialogs final : public AlertPresenting, public DeleteConfirming {
public:
    explicit AlertDialogs(std::function<QWidget*()> parent = {}) : parent_(std::move(parent)) {}

    void presentOnTop(const AlertDescription& alert) override;
    void confirmDeletion(const DeleteConfirmationRequest& request, std::function<void(bool confirmed)> answer) override;

    // The box on screen now (tests).
    QMessageBox* currentBox() const;

private:
    QMessageBox* makeBox(const QString& title, const QString& message);

    std::function<QWidget*()> parent_;
    QPointer<QMessageBox> current_;
};

} // namespace Tolva
