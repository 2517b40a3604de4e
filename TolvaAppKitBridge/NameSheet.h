#pragma once

#include "Tolva/Plugin/BridgeCallables.h"

#include <QString>

class QWidget;

namespace TolvaBridge {

// The name input sheet on the settings window: a name of 1 to 60 characters (as the reader counts them),
// taken as typed. The completion is called exactly once: with the name, or with none on cancel.
struct NameRequest {
    QString title;
    QString message;
    QString placeholder;
    QString defaultValue;
};

bool isAcceptableName(const QString& name);
QString nameRuleText();
void askForName(QWidget* window, const NameRequest& request, Tolva::BridgeTextCompletion completion);

} // namespace TolvaBridge
