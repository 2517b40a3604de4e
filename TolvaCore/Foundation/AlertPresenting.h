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
// this role; the program installs its implementation at launch, and until then alerts are dropped.
class AlertPresenting {
public:
    virtual ~AlertPresenting() = default;

    // Presents on the main queue.
    virtual void presentOnTop(const AlertDescription& alert) = 0;

    static AlertPresenting& shared();
    // nullptr goes back to dropping alerts. The presenter must outlive its installation.
    static void install(AlertPresenting* presenter);
};

} // namespace Tolva
