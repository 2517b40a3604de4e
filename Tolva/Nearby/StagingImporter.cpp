/*
 * Passes files received from nearby devices on to the importer, singly or a whole staging folder
 * at a time, and deletes those that aren't wanted. Folder work runs on the background queue, and
 * confirmImport() then returns to the main queue to import what was listed. The importer is held
 * weakly, and the calls that need it do nothing once it is gone.
 */
#include "Tolva/Nearby/StagingImporter.h"

#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/LocalFileImporter.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFile>

namespace Tolva {
namespace {

// The finished files of a staging folder; half-written ones carry the partial prefix and stay.
QStringList stagedFiles(const QString& folder)
{
    // A folder that doesn't exist lists nothing, so callers need no check of their own.
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        if (!info.fileName().startsWith(QLatin1String(ImportPaths::partialPrefix)))
            files.push_back(info.absoluteFilePath());
    }
    return files;
}

} // namespace

StagingImporter::StagingImporter(std::weak_ptr<LocalFileImporter> importer) : importer_(std::move(importer)) {}

void StagingImporter::importReceivedFile(const QString& path, const std::optional<QString>& sourceKey)
{
    if (const auto importer = importer_.lock())
        importer->importReceivedFile(path, sourceKey);
}

void StagingImporter::finishStreamingImportIfIdle()
{
    if (const auto importer = importer_.lock())
        importer->finishStreamingImportIfIdle();
}

void StagingImporter::confirmImport(const QString& stagingFolder)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Captures the weak pointer rather than this, so the work can outlive the StagingImporter.
    VeskKitCore::inBackground([weak = importer_, stagingFolder] {
        const QStringList files = stagedFiles(stagingFolder);
        VeskKitCore::onMainQueue([weak, files] {
            // Locked only on the main queue, so the background thread never holds the importer and
            // can't be the one to destroy it.
            const auto importer = weak.lock();
            if (!importer)
                return;
            for (const QString& file : files)
                importer->importReceivedFile(file, std::nullopt);
            // Comes after the loop, so the whole batch is handed over before the import may
            // finish.
            importer->finishStreamingImportIfIdle();
        });
    });
}

void StagingImporter::discardStaging()
{
    VeskKitCore::inBackground([] {
        const std::optional<QString> library = ImportPaths::libraryFolder();
        if (!library)
            return;
        for (const char* name : {ImportPaths::inboxName, ImportPaths::receivedName}) {
            // Half-written files are skipped here too, so a transfer under way keeps its file.
            for (const QString& file : stagedFiles(ImportPaths::stagingFolder(*library, name))) {
                if (!QFile::remove(file))
                    qCWarning(Log::sync).noquote() << "A received file could not be discarded:" << file;
            }
        }
    });
}

} // namespace Tolva
