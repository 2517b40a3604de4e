#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// Dates in the widget's records are seconds since 2001-01-01 00:00:00 UTC, fraction kept.
double widgetSeconds(const QDateTime& date);
QDateTime widgetDate(double seconds);

// The record "NowPlayingInfo" the widget shows.
struct NowPlayingWidgetInfo {
    std::optional<QString> songTitle;
    std::optional<QString> artistName;
    std::optional<QString> albumTitle;
    std::optional<QByteArray> artworkData; // JPEG, at most 300 on the longer side
    bool isPlaying = false;
    QDateTime lastUpdated;

    QByteArray toJson() const;
    static std::optional<NowPlayingWidgetInfo> fromJson(const QByteArray& json);
    // Writes the record into the store shared with the widget and says so on the console.
    void save() const;
};

enum class WidgetCommandType { playPause, previous, next };

// A button press in the widget, as the widget queues it under "WidgetCommandQueue".
struct WidgetCommand {
    WidgetCommandType type = WidgetCommandType::playPause;
    QDateTime timestamp;
    static constexpr double maxAge = 5.0;
    // More than 5 s old; a timestamp in the future is fresh.
    bool isExpired(const QDateTime& now) const;
    // One bad element spoils the whole array: the answer is then empty.
    static std::vector<WidgetCommand> readAll(const QByteArray& json);
    static QByteArray writeAll(const std::vector<WidgetCommand>& commands);
};

} // namespace Tolva
