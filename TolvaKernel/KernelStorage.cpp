/*
 * Decides where the music folder and the application-support folder lie, making them on disk where
 * needed. An installed provider is asked first for the music folder; without an answer, a default
 * is computed once and kept in a mutex-guarded state shared by the whole process. The last library
 * folder seen or made is remembered in the defaults, which outlive the process, so that a vanished
 * one is told from one not made yet.
 */
#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace Tolva::KernelStorage {

namespace {

struct State {
    std::mutex mutex;
    MusicFolderProvider provider;
    bool defaultComputed = false;
    std::optional<QUrl> defaultFolder;
};

State& state()
{
    static State shared;
    return shared;
}

// canonicalFilePath is empty for a path that does not exist, so a folder that could not be made
// still gets its cleaned path.
QString resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

std::optional<QString> standardFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || !QDir().mkpath(path))
        return std::nullopt;
    return path;
}

std::optional<QUrl> computeDefaultMusicFolder()
{
    if (!isSandboxed()) {
        const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        if (!music.isEmpty()) {
            const QString folder = music + QStringLiteral("/Tolva");
            makeLibraryFolder(folder);
            return QUrl::fromLocalFile(resolvedPath(folder));
        }
    }
    if (const auto documents = standardFolder(QStandardPaths::DocumentsLocation))
        return QUrl::fromLocalFile(resolvedPath(*documents));
    return std::nullopt;
}

} // namespace

std::optional<QUrl> musicFolderURL()
{
    MusicFolderProvider provider;
    {
        // The provider is copied under the lock and called after it is released: the mutex is not
        // recursive, so a provider that came back into these functions would deadlock.
        std::lock_guard lock(state().mutex);
        provider = state().provider;
    }
    if (provider) {
        if (auto folder = provider())
            return folder;
    }
    std::lock_guard lock(state().mutex);
    if (!state().defaultComputed) {
        state().defaultFolder = computeDefaultMusicFolder();
        // Set for an empty result too, so a failed search is not repeated on later calls.
        state().defaultComputed = true;
    }
    return state().defaultFolder;
}

bool makeLibraryFolder(const QString& path)
{
    // One key holds one path: after A and then B were recorded, a missing A counts as new and is
    // made again.
    const VeskKitCore::Defaults::Key made(QStringLiteral("libraryFolderMade"));
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir()) {
        // A folder that already exists is recorded as well, so its later disappearance is noticed.
        if (VeskKitCore::Defaults::stringFor(made) != clean)
            VeskKitCore::Defaults::setString(clean, made);
        return true;
    }
    if (VeskKitCore::Defaults::stringFor(made) == clean) {
        qCWarning(Log::platform).noquote() << "The library folder" << clean << "is gone; it is not made again";
        return false;
    }
    if (!QDir().mkpath(clean))
        return false;
    VeskKitCore::Defaults::setString(clean, made);
    return true;
}

void setMusicFolderProvider(MusicFolderProvider provider)
{
    std::lock_guard lock(state().mutex);
    state().provider = std::move(provider);
}

bool setMusicFolderProviderIfNone(MusicFolderProvider provider)
{
    std::lock_guard lock(state().mutex);
    if (state().provider)
        return false;
    state().provider = std::move(provider);
    return true;
}

bool isSandboxed()
{
    return qEnvironmentVariableIsSet("FLATPAK_ID");
}

QUrl applicationSupportURL()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = data + QStringLiteral("/Tolva");
    // An empty data location would turn the folder into "/Tolva" at the root, so it is ruled out
    // before mkpath runs.
    if (data.isEmpty() || !QDir().mkpath(folder))
        throw KernelStorageError(KernelStorageErrorCode::folderUnavailable,
                                 QStringLiteral("The application-support folder %1 cannot be created.").arg(folder));
    return QUrl::fromLocalFile(resolvedPath(folder));
}

QUrl urlForComponent(const QString& component, bool isDirectory)
{
    QString path = applicationSupportURL().toLocalFile() + QLatin1Char('/') + component;
    // The trailing slash makes the URL a directory, so that relative names resolve beneath it:
    // "Covers" becomes ".../Tolva/Covers/". The component itself is not created.
    if (isDirectory && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

QUrl fileURL(const QString& component)
{
    return urlForComponent(component, false);
}

QUrl directoryURL(const QString& component)
{
    return urlForComponent(component, true);
}

void resetDefaultMusicFolderForTesting()
{
    // An installed provider stays in place and still answers first.
    std::lock_guard lock(state().mutex);
    state().defaultComputed = false;
    state().defaultFolder.reset();
}

} // namespace Tolva::KernelStorage
