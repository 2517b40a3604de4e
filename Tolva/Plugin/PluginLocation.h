#pragma once

#include <QString>

#include <optional>

namespace Tolva::PluginLocation {

// The versioned interface the desktop plug-in declares; a plug-in of another version is not loaded.
inline constexpr const char* interfaceId = "org.tolva.AppKitBridge/1.0";
inline constexpr const char* fileName = "TolvaAppKitBridge.so";

// The program's own plug-in folder: "plugins" beside the program (a build) or the installed
// library folder's "tolva/plugins".
QString builtInFolder();

// The plug-in file in a folder when it may be loaded: a regular file (not a link out of the folder),
// and neither it nor the folder writable by anyone but its owner, who must be root or the user
// running the program. Anything else is refused: code is only ever loaded from where the program
// was installed.
enum class Refusal { missing, notRegular, outsideFolder, writableByOthers, foreignOwner };
struct Checked {
    QString path;
    std::optional<Refusal> refusal;
};
Checked check(const QString& folder);

} // namespace Tolva::PluginLocation
