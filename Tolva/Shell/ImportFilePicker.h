#pragma once

#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace Tolva {

// The file dialogs of File > Import Music… and Import Playlist…: window-modal, never blocking the event
// loop; the chosen paths go to `chosen` on the main thread, nothing when the user cancels. Main thread.
namespace ImportFilePicker {

enum class Kind { music, playlist };

// The dialog deletes itself when it closes; it is returned for tests.
QFileDialog* open(QWidget* parent, Kind kind, std::function<void(const QStringList&)> chosen);

} // namespace ImportFilePicker
} // namespace Tolva
