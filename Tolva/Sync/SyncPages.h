#pragma once

#include <memory>

namespace Tolva {

struct PageFactories;
namespace FileServer {
class FileServerSwitch;
}

// The sync and import sheets the window presents: the ways to add music, with the file server's switch.
void installSyncPages(PageFactories& pages, std::weak_ptr<FileServer::FileServerSwitch> fileServer);

} // namespace Tolva
