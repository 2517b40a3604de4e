#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>

namespace BenchSupport {

// Writes `size` bytes to a new file at `path`, `chunk` after `chunk` (the last one cut short).
inline bool writeChunks(const QString& path, qint64 size, const QByteArray& chunk)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 written = 0; written < size; written += chunk.size())
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
    return file.error() == QFile::NoError;
}

// A file of `size` bytes in a pattern that differs from size to size, in 1 MiB chunks: song files for the
// transfer benchmarks, made without reading a random source.
inline bool writePatternFile(const QString& path, qint64 size)
{
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>((i * 131 + size) >> 3);
    return writeChunks(path, size, chunk);
}

} // namespace BenchSupport
