#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace Tolva {

// An alert a core service asks to be shown; the program turns it into a dialog.
struct AlertDescription {
    struct Button {
        enum class Style { standard, cancel, destructive };
        QString title;
        Style style = Style::standard;
        std::function<void()> action; // none: the button only dismisses
    };
    QString title;
    QString message;
    std::vector<Button> buttons;
};

// Shows alerts on top of whatever the main window shows. Core services reach the screen only through
// this role: the launch makes the program's one and hands it to each part that asks the user; a part
// handed none drops its alerts.
class AlertPresenting {
public:
    virtual ~AlertPresenting() = default;

    // Presents on the main queue.
    virtual void presentOnTop(const AlertDescription& alert) = 0;
};

// Presents through `alerts` when there are any; a part handed none drops what it would have shown.
void presentAlert(AlertPresenting* alerts, const AlertDescription& alert);

} // namespace Tolva
