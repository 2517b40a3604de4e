#pragma once

#include <QString>

namespace Tolva::LibraryFolderPresence {

// Tells the user once that the library folder is gone (a disk unmounted, a share dropped), and again
// only after it was back in between; its songs stay in the library meanwhile. Any thread.
void note(const QString& folder, bool present);

// Looks: present when the folder is a folder now.
void look(const QString& folder);

} // namespace Tolva::LibraryFolderPresence
