#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

namespace Tolva {

// Finds the picture of a FLAC file that best serves as its artwork by walking the metadata blocks
// after the "fLaC" marker. Reads only the metadata region; keeps no state; any thread.
namespace FlacPictureReader {

// The picture types of FLAC (and ID3v2) pictures; `unknown` for any stored value above 20.
enum class PictureType {
    unknown = -1,
    other = 0,
    fileIcon,
    otherFileIcon,
    frontCover,
    backCover,
    leafletPage,
    media,
    leadArtist,
    artist,
    conductor,
    band,
    composer,
    lyricist,
    recordingLocation,
    duringRecording,
    duringPerformance,
    movieCapture,
    brightColouredFish,
    illustration,
    bandLogotype,
    publisherLogotype,
};

bool isArtworkCandidate(PictureType type);
// Lower wins; a front cover is taken at once.
int artworkPriority(PictureType type);
QString name(PictureType type);

// One PICTURE block body (the bytes after its four-byte header).
struct Picture {
    PictureType pictureType = PictureType::unknown;
    QString mimeType;
    QString description;
    quint32 width = 0;
    quint32 height = 0;
    quint32 colorDepth = 0;
    quint32 colorCount = 0;
    std::optional<QByteArray> imageData;
    // Every field fitted inside the block; `isValid` also needs the data to decode.
    bool isWellFormed = false;
    bool isValid = false;
};

// Parses a block body. `checkDecodes` judges the picture data (the bounded image decoder by default,
// tests and the fuzzer may pass their own).
Picture parsePicture(const QByteArray& body, bool (*checkDecodes)(const QByteArray&) = nullptr);

// The encoded bytes of the chosen picture, exactly as stored; none when the file cannot be opened, is no
// FLAC file, or has no candidate picture.
std::optional<QByteArray> extractArtwork(const QString& path);
std::optional<QByteArray> extractArtwork(QIODevice& device, bool (*checkDecodes)(const QByteArray&) = nullptr);

} // namespace FlacPictureReader
} // namespace Tolva
