/*
 * Runs the file server according to a stored setting. setEnabled only writes that setting; a
 * change to it reaches apply through the subscription made in observe, and apply starts or stops
 * the server. The outcome of a start arrives later in started, which takes the setting back if it
 * failed. on_ holds the state last asked for, which is how apply tells a real switch from a
 * repeated call. Apart from setEnabled, the methods that touch the server assert the main thread.
 */
#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Nearby/FileServer/FileServerSettings.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::FileServer {

namespace {

void importUploaded(const std::weak_ptr<LocalFileImporter>& weak, const QStringList& paths)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The importer may be gone by the time an upload is done; the paths are then not handed on.
    if (const auto importer = weak.lock()) {
        for (const QString& path : paths)
            importer->importReceivedFile(path, std::nullopt);
        // Called once after the whole batch rather than after each file.
        importer->finishStreamingImportIfIdle();
    }
}

} // namespace

FileServerSwitch::FileServerSwitch(std::weak_ptr<LocalFileImporter> importer) : importer_(std::move(importer)) {}

void FileServerSwitch::setEnabled(bool enabled)
{
    VeskKitCore::Defaults::setBool(enabled, Settings::enabledKey());
}

void FileServerSwitch::observe()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Each launch begins with the server off: it runs only after the user turned it on.
    if (VeskKitCore::Defaults::boolFor(Settings::enabledKey()))
        setEnabled(false);
    // The subscription holds only a weak reference, so it does not keep the switch alive.
    // weak_from_this needs the switch to be owned by a shared_ptr already, otherwise the callback
    // would find nothing.
    std::weak_ptr<FileServerSwitch> weak = weak_from_this();
    VeskKitCore::DefaultsEvents::follow(&settings_, {Settings::enabledKey(), DefaultsKey::tintColor()},
                                        [weak](const VeskKitCore::Defaults::Key&) {
                                            if (const auto self = weak.lock())
                                                self->apply();
                                        });
    apply();
}

std::optional<QUrl> FileServerSwitch::address() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A server that runs but has an empty URL also gives no address.
    if (!server_ || !server_->running() || server_->running()->url.isEmpty())
        return std::nullopt;
    return server_->running()->url;
}

bool FileServerSwitch::isOn() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return server_ && server_->isRunning();
}

std::optional<HttpFileServer::Running> FileServerSwitch::running() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return server_ ? server_->running() : std::nullopt;
}

void FileServerSwitch::apply()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The pages take the theme's tint as their accent, read afresh for each page.
    const std::optional<QColor> tint = VeskKitCore::Defaults::colorFor(DefaultsKey::tintColor());
    // Done before the early return below, so that a new tint reaches an existing server without
    // restarting it.
    if (server_ && tint)
        server_->setHighlightColor(*tint);
    const bool wanted = VeskKitCore::Defaults::boolFor(Settings::enabledKey());
    if (wanted == on_)
        return;
    on_ = wanted;
    if (!wanted) {
        // on_ turns true only on the path below that goes on to create server_, and nothing here
        // resets that pointer, so it is set at this point.
        server_->stop();
        emit events_->runChanged();
        return;
    }
    HttpFileServer::Options options;
    // Port and upload limit are read at each start and their keys are not followed, so a change to
    // them applies from the next start.
    options.port = Settings::port();
    options.uploadLimit = Settings::uploadLimit();
    options.libraryFolder = [] { return ImportPaths::libraryFolder(); };
    // Captures the weak importer itself and not this switch, so the server's options prolong the
    // life of neither.
    options.uploaded = [importer = importer_](const QStringList& paths) { importUploaded(importer, paths); };
    if (server_)
        server_->setOptions(std::move(options));
    else
        server_ = std::make_unique<HttpFileServer>(std::move(options));
    // Repeated because a server created just now did not exist at the first call.
    if (tint)
        server_->setHighlightColor(*tint);
    std::weak_ptr<FileServerSwitch> weak = weak_from_this();
    // on_ is already true while the start is under way, so another apply in the meantime does not
    // start the server twice.
    server_->start([weak](std::optional<HttpFileServer::Running> running) {
        if (const auto self = weak.lock())
            self->started(running);
    });
}

void FileServerSwitch::started(const std::optional<HttpFileServer::Running>& running)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!running) {
        // Cleared before the setting is switched off: the apply which that change brings then
        // finds nothing to do, instead of stopping a server that never started and announcing a
        // second change.
        on_ = false;
        Notices::post({Notice::Kind::requestRefused, QStringLiteral("The file server could not start."),
                       QStringLiteral("No network port could be opened.")});
        setEnabled(false);
    } else {
        qCInfo(Log::sync).noquote() << "File server listening on port" << running->port;
    }
    // Sent for success and failure alike, after on_ and the setting have been corrected.
    emit events_->runChanged();
}

} // namespace Tolva::FileServer
