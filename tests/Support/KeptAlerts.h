#pragma once

#include "TolvaCore/Foundation/AlertPresenting.h"

#include <QString>

#include <vector>

namespace TestSupport {

// Keeps the alerts a part is handed to show, so that a test reads them and presses their buttons.
class KeptAlerts final : public Tolva::AlertPresenting {
public:
    void presentOnTop(const Tolva::AlertDescription& alert) override { shown.push_back(alert); }

    // Runs the action of the last alert's button with this title; false when it has none such.
    bool press(const QString& title) const
    {
        if (shown.empty())
            return false;
        const Tolva::AlertDescription alert = shown.back();
        for (const auto& button : alert.buttons)
            if (button.title == title) {
                if (button.action)
                    button.action();
                return true;
            }
        return false;
    }

    std::vector<Tolva::AlertDescription> shown;
};

} // namespace TestSupport
