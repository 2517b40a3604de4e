#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"

#include <memory>

namespace Tolva {

class LocalFileImporter;

// Files received from nearby devices go to the importer the way uploads to the file server do: each file
// of the staging folder as a received file. Folders are read and emptied on the background queue.
// Main thread.
class StagingImporter final : public Multipeer::ReceivedFilesImporter {
public:
    explicit StagingImporter(std::weak_ptr<LocalFileImporter> importer);

    void importReceivedFile(const QString& path, const std::optional<QString>& sourceKey) override;
    void finishStreamingImportIfIdle() override;
    void confirmImport(const QString& stagingFolder) override;
    void discardStaging() override;

private:
    std::weak_ptr<LocalFileImporter> importer_;
};

} // namespace Tolva
