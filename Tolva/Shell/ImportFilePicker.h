#pragma once

#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace Tolva {

// The file dialogs of File > Add Files…, Add Folder…, Import Playlist… and Go > Add Remote Folder…: window-modal, never blocking the event
// loop; the chosen paths go to `chosen` on the main thread, nothing when the user cancels. Main thread.
namespace ImportFilePicker {

// Audio files or a folder of music (walked for audio by the import), one folder of music, one playlist
// file, or a folder to connect as a folder source (Go > Add Remote Folder…).
enum class Kind { music, musicFolder, playlist, folderSource };

// The dialog deletes itself when it closes; it is returned for tests.
QFileDialog* open(QWidget* parent, Kind kind, std::function<void(const QStringList&)> chosen);

} // namespace ImportFilePicker
} // namespace Tolva
