#pragma once

#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "VeskKitCore/Error.h"

#include <QString>

#include <atomic>

namespace Tolva {

// Stages a song's audio for the watch under its wire filename: lossless and uncompressed files become
// AAC (256 kbit/s) in an M4A file with the song's title, artist and album where the file has none;
// everything else is copied byte for byte. The file is written under a temporary name and renamed when
// whole, so a staged name never holds half a file. Holds no state; any thread but the GUI thread (it
// reads and writes whole files).
class WatchAudioTranscoder {
public:
    enum class ErrorCode {
        sourceMissing,     // no file at the source path, or one outside the library's folder
        presetUnavailable, // the file has no audio FFmpeg can decode, or the AAC encoder is missing
        exportFailed,      // decoding, encoding or writing failed
        cancelled,         // the caller's flag was raised; nothing is left behind
        fileSystem,        // the folder cannot be made, or the copy or rename failed
    };
    using Error = VeskKitCore::ErrorOf<ErrorCode>;

    struct Staged {
        QString path;
        QString wireFilename;
    };

    // Throws Error. `cancel`, when given, is polled between packets.
    static Staged stage(const SongRecord& song, const QString& sourcePath, const QString& folder,
                        const std::atomic<bool>* cancel = nullptr);

    // How many bytes the song will take on the watch: 256 kbit/s over its duration when converted,
    // else its file size, else its bit rate over its duration. A duration that is not finite and
    // positive counts as 0.
    static qint64 estimatedTransferSize(const SongRecord& song);

    static constexpr qint64 bitRate = 256'000;
};

} // namespace Tolva
