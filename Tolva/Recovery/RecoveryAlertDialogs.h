#pragma once

#include "TolvaCore/Maintenance/LibraryRecoveryPresenter.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;
class QProgressDialog;

namespace Tolva {

// The recovery dialogue's alerts as window-modal message boxes over the main window; none of them
// blocks the event loop.
class RecoveryAlertDialogs final : public RecoveryAlertPresenting {
public:
    // `parent` answers the window the boxes open over (none: top-level boxes).
    explicit RecoveryAlertDialogs(std::function<QWidget*()> parent = {});

    void present(const RecoveryAlert& alert) override;
    void showProgress(const QString& title, const QString& message) override;
    void dismissProgress(std::function<void()> then) override;

    // The box on screen now (tests).
    QMessageBox* currentBox() const;
    QProgressDialog* progressDialog() const;

private:
    QWidget* parent() const { return parent_ ? parent_() : nullptr; }

    std::function<QWidget*()> parent_;
    QPointer<QMessageBox> current_;
    QPointer<QProgressDialog> progress_;
};

} // namespace Tolva
