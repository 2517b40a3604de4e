#pragma once

#include "TolvaCore/Nearby/FileServer/FileServerEvents.h"
#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace Tolva {

class LocalFileImporter;

namespace FileServer {

// Runs the file server while the user's switch ("fileServerEnabled") is on, with the port and upload
// limit of the settings, serving the library folder; uploaded files go to the importer the way files
// received from peers do, and the library tells what they changed. Each start is a new run with a new
// token. A server that cannot start turns the switch off again and tells the user.
// Main thread: the setting may change on any thread, the switch acts on the main queue.
class FileServerSwitch : public std::enable_shared_from_this<FileServerSwitch> {
public:
    explicit FileServerSwitch(std::weak_ptr<LocalFileImporter> importer);

    // Turns the switch off (a launch starts with the server off), then follows each change of it.
    void observe();
    // The address the user opens (with the run's token); none while off or when no address is known.
    std::optional<QUrl> address() const;
    bool isOn() const;
    // The run while on: its port and token.
    std::optional<HttpFileServer::Running> running() const;

    static void setEnabled(bool enabled);

    // Tells runChanged once a run has started or ended. Lives as long as the switch.
    FileServerEvents& events() const { return *events_; }

private:
    void apply();
    void started(const std::optional<HttpFileServer::Running>& running);

    std::weak_ptr<LocalFileImporter> importer_;
    std::unique_ptr<HttpFileServer> server_; // kept once made: stopping never waits for its thread
    bool on_ = false;
    std::unique_ptr<FileServerEvents> events_ = std::make_unique<FileServerEvents>();
    QObject settings_; // the context of the settings' following
};

} // namespace FileServer
} // namespace Tolva
