#pragma once

#include "TolvaCore/Nearby/FileServer/MultipartReader.h"
#include "TolvaCore/Nearby/FileServer/StagedUpload.h"

#include <QByteArrayView>

namespace Tolva::FileServer {

// One upload's body as it arrives: split into parts and streamed into staging, never held whole. The
// request's bytes count towards `expected`; bytes past it are not read.
class UploadReceiver {
public:
    enum class Outcome {
        receiving, // wants more of the body
        saved,     // the body is complete; `keep()` hands over what was saved (maybe nothing)
        failed,    // a file could not be written; what this upload wrote is removed
    };

    UploadReceiver(const QString& stagingFolder, const QByteArray& boundary, qint64 expected);

    // How many more body bytes are wanted.
    qint64 remaining() const { return remaining_; }

    Outcome feed(QByteArrayView bytes);
    std::vector<StagedUpload::Saved> keep() { return upload_.keep(); }

private:
    StagedUpload upload_;
    MultipartReader reader_;
    qint64 remaining_;
};

} // namespace Tolva::FileServer
