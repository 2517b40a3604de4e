#include "TolvaCore/Import/ExternalFolderManager.h"

#include "TolvaCore/Import/ImportQueues.h"
#include "TolvaCore/Foundation/TolvaCore.h"
#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/FolderBookmark.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Library/Library.h"

#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace Tolva {

namespace {

constexpr double retrySeconds = 10.0;
constexpr int retryAttempts = 360; // an hour of looking for a volume that is not mounted yet

VeskKitCore::Defaults::Key bookmarkSetting()
{
    return VeskKitCore::Defaults::Key(QString::fromLatin1(ExternalFolderManager::bookmarkKey));
}

std::optional<QString> defaultFolder()
{
    const QString base = QStandardPaths::writableLocation(KernelStorage::isSandboxed() ? QStandardPaths::DocumentsLocation
                                                                                        : QStandardPaths::MusicLocation);
    if (base.isEmpty())
        return std::nullopt;
    return KernelStorage::isSandboxed() ? base : base + QStringLiteral("/Tolva");
}

bool isUserDirectory(const QString& folder)
{
    const QString path = ImportPaths::resolved(folder);
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
                                QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::MoviesLocation}) {
        const QString standard = QStandardPaths::writableLocation(location);
        if (!standard.isEmpty() && ImportPaths::resolved(standard) == path)
            return true;
    }
    return false;
}

} // namespace

ExternalFolderManager& ExternalFolderManager::shared()
{
    static ExternalFolderManager manager;
    return manager;
}

std::optional<QUrl> ExternalFolderManager::currentFolderURL() const
{
    const std::lock_guard lock(mutex_);
    if (!currentFolder_)
        return std::nullopt;
    return QUrl::fromLocalFile(*currentFolder_);
}

bool ExternalFolderManager::isExternalFolderUnavailable() const
{
    const std::lock_guard lock(mutex_);
    return unavailable_;
}

bool ExternalFolderManager::isUsingExternalFolder() const
{
    const std::lock_guard lock(mutex_);
    return currentFolder_.has_value() || unavailable_;
}

bool ExternalFolderManager::hasLibraryFolder() const
{
    return isUsingExternalFolder() || !KernelStorage::isSandboxed();
}

QString ExternalFolderManager::folderDisplayName() const
{
    const std::lock_guard lock(mutex_);
    if (currentFolder_)
        return QFileInfo(*currentFolder_).fileName();
    if (unavailable_)
        return VeskKitCore::localizedString(QStringLiteral("Import.Folder.Unavailable"), QStringLiteral("Import"));
    if (!KernelStorage::isSandboxed())
        return QStringLiteral("~/Music/Tolva");
    return VeskKitCore::localizedString(QStringLiteral("Import.Folder.Default"), QStringLiteral("Import"));
}

void ExternalFolderManager::applyFolder(const std::optional<QString>& folder, bool unavailable)
{
    const std::lock_guard lock(mutex_);
    currentFolder_ = folder;
    unavailable_ = unavailable;
}

bool ExternalFolderManager::restoreAccess()
{
    ExternalFolderProviding::install(this);
    TolvaCore::installMusicFolderProvider();
    applyFolder(std::nullopt, false);
    const std::optional<QByteArray> data = VeskKitCore::Defaults::dataFor(bookmarkSetting());
    if (!data)
        return false;
    const std::optional<FolderBookmark> bookmark = FolderBookmark::decode(*data);
    const auto resolution = bookmark ? bookmark->resolve() : std::nullopt;
    if (resolution) {
        if (resolution->stale) {
            if (const auto renewed = FolderBookmark::make(resolution->path))
                VeskKitCore::Defaults::setData(renewed->encode(), bookmarkSetting());
        }
        applyFolder(resolution->path, false);
        return true;
    }
    VeskKitCore::printLine(QStringLiteral("ExternalFolderManager: Failed to resolve bookmark (mounting: false): the folder cannot be reached"));
    applyFolder(std::nullopt, true);
    if (bookmark)
        scheduleRetry(*data, retryAttempts);
    return false;
}

void ExternalFolderManager::scheduleRetry(QByteArray data, int attemptsLeft)
{
    if (attemptsLeft <= 0)
        return;
    VeskKitCore::delay(retrySeconds, [this, data, attemptsLeft] {
        // Only while the same bookmark is still the one stored and the folder is still missing.
        if (!isExternalFolderUnavailable() || VeskKitCore::Defaults::dataFor(bookmarkSetting()) != data)
            return;
        ImportQueues::background().async([this, data, attemptsLeft] {
            const auto bookmark = FolderBookmark::decode(data);
            const auto resolution = bookmark ? bookmark->resolve() : std::nullopt;
            VeskKitCore::onMainQueue([this, data, attemptsLeft, resolution] {
                if (!isExternalFolderUnavailable() || VeskKitCore::Defaults::dataFor(bookmarkSetting()) != data)
                    return;
                if (!resolution) {
                    scheduleRetry(data, attemptsLeft - 1);
                    return;
                }
                applyFolder(resolution->path, false);
                VeskKitCore::NotificationCenter::defaultCenter().post(QString::fromLatin1(folderChangedNotification));
                if (const auto library = Library::sharedPointer())
                    library->updates().setNeedsUpdate();
            });
        });
    });
}

bool ExternalFolderManager::overlapsCurrentFolder(const QString& folder) const
{
    const std::optional<QUrl> current = KernelStorage::musicFolderURL();
    if (!current)
        return false;
    const QString currentPath = ImportPaths::resolved(current->toLocalFile());
    const QString picked = ImportPaths::resolved(folder);
    if (currentPath == picked)
        return false;
    return picked.startsWith(currentPath + u'/') || currentPath.startsWith(picked + u'/');
}

ExternalFolderManager::Choice ExternalFolderManager::chooseFolder(const QString& folder, bool migrate)
{
    if (!QFileInfo(folder).isDir())
        return Choice::notAFolder;
    if (overlapsCurrentFolder(folder))
        return Choice::overlaps;
    const std::optional<FolderBookmark> bookmark = FolderBookmark::make(folder);
    if (!bookmark) {
        VeskKitCore::printLine(QStringLiteral("ExternalFolderManager: Failed to save bookmark: the folder cannot be examined"));
        return Choice::bookmarkFailed;
    }
    const std::optional<QByteArray> previous = VeskKitCore::Defaults::dataFor(bookmarkSetting());
    const std::optional<QUrl> previousFolder = currentFolderURL();
    const bool previouslyUnavailable = isExternalFolderUnavailable();
    VeskKitCore::Defaults::setData(bookmark->encode(), bookmarkSetting());
    applyFolder(ImportPaths::resolved(folder), false);
    if (migrate && !migrateDefaultFolder(ImportPaths::resolved(folder))) {
        // Everything moved was put back: the previous folder stays the library folder.
        VeskKitCore::Defaults::setData(previous, bookmarkSetting());
        applyFolder(previousFolder ? std::optional<QString>(previousFolder->toLocalFile()) : std::nullopt, previouslyUnavailable);
        return Choice::migrationFailed;
    }
    finishFolderChange();
    return Choice::selected;
}

bool ExternalFolderManager::defaultFolderHoldsMusic()
{
    const std::optional<QString> folder = defaultFolder();
    return folder && folderContainsAudio(*folder);
}

bool ExternalFolderManager::migrateDefaultFolder(const QString& newFolder)
{
    const std::optional<QString> source = defaultFolder();
    if (!source || !QFileInfo(*source).isDir() || isUserDirectory(*source)
        || ImportPaths::resolved(*source) == ImportPaths::resolved(newFolder))
        return true;
    const QString destination = newFolder + u'/' + QString::fromLatin1(oldFolderName);
    if (!QDir().mkpath(destination))
        return false;
    std::vector<std::pair<QString, QString>> moved;
    std::vector<std::pair<QString, QString>> rekeyed;
    bool failed = false;
    const QStringList entries = QDir(*source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        if (name.startsWith(u'.') || name == QStringLiteral("Your Tolva Folder.txt"))
            continue;
        const QString from = *source + u'/' + name;
        QString to = destination + u'/' + name;
        if (QFileInfo::exists(to)) {
            if (QFileInfo(from).isFile() && FileStore::contentsEqual(from, to)) {
                QFile::remove(from);
                rekeyed.emplace_back(from, to);
                continue;
            }
            to = FileStore::uniqueDestination(to);
        }
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            failed = true;
            break;
        }
        moved.emplace_back(from, to);
        rekeyed.emplace_back(from, to);
    }
    if (failed) {
        for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry)
            std::rename(QFile::encodeName(entry->second).constData(), QFile::encodeName(entry->first).constData());
        VeskKitCore::printLine(QStringLiteral("ExternalFolderManager: Migration failed: a file could not be moved"));
        return false;
    }
    if (const auto library = Library::sharedPointer()) {
        std::vector<std::pair<QString, QString>> pairs;
        for (const auto& [from, to] : rekeyed) {
            const QString oldRelative = QFileInfo(from).fileName();
            const QString newRelative = QString::fromLatin1(oldFolderName) + u'/' + QFileInfo(to).fileName();
            pairs.emplace_back(oldRelative, newRelative);
            if (QFileInfo(to).isDir()) {
                QDirIterator walk(to, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (walk.hasNext()) {
                    const QString inner = walk.next().mid(to.size());
                    pairs.emplace_back(oldRelative + inner, newRelative + inner);
                }
            }
        }
        try {
            library->mirror().rekeyOrganizedSongs(pairs);
        } catch (const std::exception& error) {
            VeskKitCore::printLine(QStringLiteral("ExternalFolderManager: Migration failed: ") + QString::fromUtf8(error.what()));
        }
    }
    return true;
}

void ExternalFolderManager::finishFolderChange()
{
    VeskKitCore::NotificationCenter::defaultCenter().post(QString::fromLatin1(folderChangedNotification));
    if (const auto library = Library::sharedPointer())
        library->updates().requestUpdate(false, false, false, true);
}

void ExternalFolderManager::clearExternalFolder()
{
    applyFolder(std::nullopt, false);
    VeskKitCore::Defaults::setData(std::nullopt, bookmarkSetting());
}

void ExternalFolderManager::resetToDefaultFolder()
{
    const bool wasUsing = isUsingExternalFolder();
    clearExternalFolder();
    if (wasUsing)
        finishFolderChange();
}

bool ExternalFolderManager::folderContainsAudio(const QString& folder)
{
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        if (AudioFiles::isAudioFile(walk.next()))
            return true;
    }
    return false;
}

} // namespace Tolva
