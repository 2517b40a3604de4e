#pragma once

#include "TolvaCore/Metadata/LyricsResult.h"

#include <QByteArray>
#include <QUrl>

namespace Tolva {

// Asks the LRCLIB web service for one track ("GET /api/get"). Bounded: a connect and a whole-request
// time-out, a cap on the reply's size, no redirects, and only the base URL's own scheme (HTTPS for
// the real service).
class LRCLibProvider final : public LyricsProvider {
public:
    struct Options {
        QUrl baseURL = QUrl(QStringLiteral("https://lrclib.net/api/get"));
        long connectTimeoutMs = 10000;
        long requestTimeoutMs = 20000;
        qint64 maximumReplyBytes = 2 * 1024 * 1024;
    };

    LRCLibProvider() : LRCLibProvider(Options{}) {}
    explicit LRCLibProvider(Options options);

    QString providerName() const override { return QStringLiteral("LRCLib"); }
    std::optional<LyricsResult> fetchLyrics(const QString& title, const QString& artist,
                                            const std::optional<QString>& album,
                                            std::optional<qint64> durationSeconds) override;

    // The request's URL with its query, in the service's order.
    QUrl requestURL(const QString& title, const QString& artist, const std::optional<QString>& album,
                    std::optional<qint64> durationSeconds) const;
    // The answer for an HTTP status and body: 200 with a decodable reply, or 404; none otherwise.
    static std::optional<LyricsResult> resultForReply(long status, const QByteArray& body, const QString& source);
    // LRC text into timed lines; lines without a time stamp or without words are dropped.
    static TimedLyrics parseSyncedLyrics(const QString& text);

private:
    Options options_;
};

} // namespace Tolva
