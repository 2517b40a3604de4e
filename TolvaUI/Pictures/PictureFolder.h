#pragma once

#include <QString>

class QCoreApplication;

namespace Pictures {

// The picture programs' one argument: the folder the pictures go to ("pictures" when none is given),
// made if missing. --help prints the description; more than one argument prints the usage and exits.
QString outputFolder(const QCoreApplication& app, const QString& description);

} // namespace Pictures
