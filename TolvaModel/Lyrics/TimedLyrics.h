#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace Tolva {

// One line of synchronised lyrics. A time of -1 marks a line without a time stamp.
struct TimedLyric {
    double time = -1;
    QString text;

    bool operator==(const TimedLyric& other) const = default;
};

enum class TimedLyricsErrorCode { notJson, missingKey, wrongType };
using TimedLyricsError = VeskKitCore::ErrorOf<TimedLyricsErrorCode>;

// Lines in display order. The stored form is JSON: {"lines": [{"time": 12.5, "text": "..."}]}.
struct TimedLyrics {
    std::vector<TimedLyric> lines;

    bool operator==(const TimedLyrics& other) const = default;
    bool isEmpty() const { return lines.empty(); }

    QJsonObject toJson() const;
    QByteArray toJsonData() const;
    // Unknown keys are ignored; a missing or mistyped "lines", "time" or "text" throws TimedLyricsError.
    static TimedLyrics fromJson(const QJsonObject& object);
    static TimedLyrics fromJsonData(const QByteArray& data);
};

} // namespace Tolva
