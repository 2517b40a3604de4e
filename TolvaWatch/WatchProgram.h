#pragma once

#include <QString>

#include <memory>

namespace Tolva {

class LibraryDatabase;
class WatchLibraryReceiver;
class WatchLibraryStore;
class WatchSocketLink;

// The watch program's parts over one storage folder: its library database ("Tolva Library.sqlite"),
// the audio ("Audio"), files being received ("Incoming") and what it has yet to send ("Spool").
class WatchProgram {
public:
    WatchProgram(const QString& storage, const QString& socketDirectory);
    ~WatchProgram();

    // Connects to the program and keeps connecting; prints a line each time the library it holds changes.
    void start();

private:
    std::unique_ptr<LibraryDatabase> database_;
    std::shared_ptr<WatchSocketLink> link_;
    std::unique_ptr<WatchLibraryReceiver> receiver_;
    std::unique_ptr<WatchLibraryStore> store_;
};

} // namespace Tolva
