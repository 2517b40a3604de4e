#pragma once

#include "TolvaCore/Nearby/FileServer/MultipartReader.h"

#include <QFile>
#include <QString>

#include <memory>
#include <vector>

namespace Tolva::FileServer {

// The files of one upload, written into the staging folder as their parts arrive. Each is written under
// a partial name (which the importer's launch clean-up removes) and put in place when complete, under
// its sent name reduced to one safe component and made unique: nothing in staging is replaced. An
// upload is whole or nothing: unless `keep()` is called, destroying it removes what it wrote.
// Used by one connection on the server's thread.
class StagedUpload final : public MultipartSink {
public:
    struct Saved {
        QString path;     // in the staging folder
        QString sentName; // as the browser sent it
    };

    explicit StagedUpload(QString stagingFolder);
    ~StagedUpload() override;

    StagedUpload(const StagedUpload&) = delete;
    StagedUpload& operator=(const StagedUpload&) = delete;

    bool beginFile(const QString& name) override;
    bool write(QByteArrayView bytes) override;
    bool endFile() override;

    const std::vector<Saved>& saved() const { return saved_; }
    // The saved files stay; the upload forgets them.
    std::vector<Saved> keep();

private:
    void removeAll();

    QString stagingFolder_;
    std::unique_ptr<QFile> partial_;
    QString sentName_;
    std::vector<Saved> saved_;
};

// The name an uploaded file is stored under: "/" becomes " - " (a file of a picked folder keeps its
// folder's name in front), then one safe path component (ImportPaths::sanitizedComponent); `copy` above
// 1 adds " <copy>" before the extension.
QString storedUploadName(const QString& sentName, int copy = 1);

// Puts `from` in place under the first free stored name in `folder` without replacing anything;
// the final path, or none.
std::optional<QString> placeUnique(const QString& from, const QString& folder, const QString& sentName);

} // namespace Tolva::FileServer
