#pragma once

#include "TolvaCore/Nearby/Trust/BouncerPorts.h"

#include <QPointer>

#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace Tolva {

// The nearby transport's questions as window-modal message boxes over the window given: titles and
// messages come from the "Multipeer" table (buttons from "Localizable" when that table has them), the
// device's name with its certificate's short form fills the title, the code to compare is shown large under the message, and every text
// from a device is shown as plain text. A box never blocks: its button's action runs when pressed.
// Main thread.
class MessageBoxPrompts final : public Multipeer::BouncerPrompts {
public:
    explicit MessageBoxPrompts(std::function<QWidget*()> parent);
    ~MessageBoxPrompts() override;

    void present(Multipeer::AlertDefinition alert) override;
    void dismiss(const QString& title) override;
    void dismissFor(const QString& fingerprint) override;
    void dismissQuestion(const QString& title, const QString& fingerprint) override;

    // The localised text of a key: "Multipeer" first, then "Localizable".
    static QString text(const QString& key);

private:
    std::function<QWidget*()> parent_;
    struct Shown {
        QString title; // its key
        QString fingerprint;
        QPointer<QMessageBox> box;
    };
    std::vector<Shown> shown_;
    void close(const std::function<bool(const Shown&)>& which);
};

} // namespace Tolva
