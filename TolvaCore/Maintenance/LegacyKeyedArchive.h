#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <functional>

namespace Tolva::LegacyKeyedArchive {

enum class ErrorCode { tooLarge, notAnArchive, tooDeep, cycle, tooManyObjects, classNotAllowed, badReference, tooSlow };
using Error = VeskKitCore::ErrorOf<ErrorCode>;

struct Limits {
    qint64 maxBytes = 512LL * 1024 * 1024;
    int maxDepth = 64;
    qint64 maxNodes = 20'000'000; // every decoded value, shared ones counted each time they are reached
    // The memory the decoded text and data take, shared values counted each time they are copied: a
    // small file whose references multiply must not grow past memory.
    qint64 maxDecodedBytes = 256LL * 1024 * 1024;
    std::chrono::milliseconds maxDuration{30'000};

    // The limits for a file of the given size, within the ones above. A file of n bytes holds fewer
    // than n objects, and a sound archive reaches each one only a few times (its songs are listed twice,
    // names are shared), so what it decodes to is a bounded multiple of n; more means references that
    // multiply, which only a hostile file holds, and it is refused after little work.
    static Limits fittedTo(qint64 fileBytes);
};

// Every file may decode to this many values and bytes of text and data, and to so many more per byte.
inline constexpr qint64 baseValues = 100'000;
inline constexpr qint64 valuesPerByte = 8;
inline constexpr qint64 baseDecodedBytes = 4LL * 1024 * 1024;
inline constexpr qint64 decodedBytesPerByte = 64;

// Reads a keyed archive (binary or XML property list) into JSON. Objects become JSON objects with
// their keys plus "$class" (the archived class name); arrays, dictionaries, strings, numbers, booleans
// and data decode as themselves, dates as ISO 8601 text (UTC, milliseconds). Only the standard
// collection and value classes and the names `isAllowedClass` accepts are read; anything else, a
// reference cycle, a graph deeper or larger than the limits, more decoded text and data than allowed,
// a decoding that runs past its time, or a file over the size limit, throws.
QJsonValue decodeRoot(const QByteArray& bytes, const std::function<bool(const QString&)>& isAllowedClass,
                      const Limits& limits = {});

} // namespace Tolva::LegacyKeyedArchive
