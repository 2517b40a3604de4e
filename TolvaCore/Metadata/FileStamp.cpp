/*
 * Builds a FileStamp from a single stat call, which follows symbolic links and so describes the
 * target.
 */
#include "TolvaCore/Metadata/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace Tolva {

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    FileStamp stamp;
    // 978307200 is 2001-01-01 UTC in Unix time: 978307260 s and 500000000 ns give 60.5.
    stamp.modificationDate = static_cast<double>(status.st_mtim.tv_sec - 978307200)
                             + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    stamp.size = static_cast<qint64>(status.st_size);
    return stamp;
}

} // namespace Tolva
