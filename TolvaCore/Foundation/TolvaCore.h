#pragma once

#include <QString>

// The core module's own operations and names.
namespace Tolva::TolvaCore {

// Makes the kernel's music folder follow the library folder the user chose: installs the provider
// when the kernel has none, also when several threads call at once; a provider in place is kept.
// Every operation that resolves a file against the music folder calls it first.
void installMusicFolderProvider();
// Installs the provider again, unconditionally (the first launch step does so).
void reinstallMusicFolderProvider();

} // namespace Tolva::TolvaCore
