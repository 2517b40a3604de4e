/*
 * Puts a song's audio into a staging folder in the form the watch takes, and estimates how large
 * it will be there. stage() fills a temporary file by copying or converting, then renames it to
 * the wire filename. WatchWireNames::isConverted() makes the choice both in stage() and in the
 * estimate, so the two stay in step. Failures leave through fail() as one error type, whichever
 * step raised them.
 */
#include "WatchTransfer/Audio/WatchAudioTranscoder.h"

#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Audio/AacConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace Tolva {

namespace {

using ErrorCode = WatchAudioTranscoder::ErrorCode;

[[noreturn]] void fail(ErrorCode code, const QString& message)
{
    throw WatchAudioTranscoder::Error(code, message);
}

} // namespace

WatchAudioTranscoder::Staged WatchAudioTranscoder::stage(const SongRecord& song, const QString& sourcePath,
                                                         const QString& folder, const std::atomic<bool>* cancel)
{
    if (!QFileInfo(sourcePath).isFile())
        fail(ErrorCode::sourceMissing, QStringLiteral("no file at ") + sourcePath);
    const bool converted = WatchWireNames::isConverted(song.id);
    const QString wireFilename = WatchWireNames::wireFilename(song.id);
    if (!QDir().mkpath(folder))
        fail(ErrorCode::fileSystem, QStringLiteral("the staging folder cannot be made"));
    // For a wire filename of abc.m4a the temporary file is abc.part.m4a. Both lie in the same
    // folder, so the last step is a plain rename within one directory.
    const QString destination = QDir(folder).filePath(wireFilename);
    // Never a wire name (two extensions), and still ending as what it holds.
    const QString temporary = QDir(folder).filePath(QFileInfo(wireFilename).completeBaseName() + QStringLiteral(".part.") +
                                                    QFileInfo(wireFilename).suffix());
    // QFile::copy() and QFile::rename() do not replace an existing file, so what an earlier run
    // left under either name has to go first.
    QFile::remove(destination);
    QFile::remove(temporary);

    if (!converted) {
        if (!QFile::copy(sourcePath, temporary)) {
            QFile::remove(temporary);
            fail(ErrorCode::fileSystem, QStringLiteral("the audio could not be copied"));
        }
    } else {
        AacConversion::Tags tags{song.title, song.artistName, song.albumTitle};
        try {
            AacConversion::convert(sourcePath, temporary, tags, bitRate, cancel);
        } catch (const AacConversion::Error& error) {
            // convert() may leave a partial file when it throws, so it is removed before the error
            // is passed on.
            QFile::remove(temporary);
            // fail() does not return, so the cases need no break.
            switch (error.code()) {
            case AacConversion::ErrorCode::unsupported: fail(ErrorCode::presetUnavailable, error.message());
            case AacConversion::ErrorCode::cancelled: fail(ErrorCode::cancelled, error.message());
            case AacConversion::ErrorCode::failed: fail(ErrorCode::exportFailed, error.message());
            }
        }
    }
    if (!QFile::rename(temporary, destination)) {
        QFile::remove(temporary);
        fail(ErrorCode::fileSystem, QStringLiteral("the staged file could not be renamed"));
    }
    return {destination, wireFilename};
}

qint64 WatchAudioTranscoder::estimatedTransferSize(const SongRecord& song)
{
    const double duration =
        std::isfinite(song.playbackDuration) && song.playbackDuration > 0 ? song.playbackDuration : 0.0;
    const auto bytes = [](double value) {
        // Durations long enough to pass 64 bits do not occur; clamp rather than overflow.
        return value >= 9.0e18 ? std::numeric_limits<qint64>::max() : qint64(value);
    };
    // 200 seconds at 256,000 bit/s come to 200 * 256,000 / 8 = 6,400,000 bytes.
    if (WatchWireNames::isConverted(song.id))
        return bytes(duration * double(bitRate) * 0.125);
    if (song.fileSize)
        return *song.fileSize;
    // The song's own rate counts in kbit/s, the constant in bit/s: 320 over 200 seconds gives
    // 8,000,000 bytes.
    if (song.bitrate && *song.bitrate >= 1)
        return bytes(duration * double(*song.bitrate) * 1000.0 * 0.125);
    return bytes(duration * double(bitRate) * 0.125);
}

} // namespace Tolva
