#pragma once

#include "TolvaCore/Nearby/Transport/MultipeerWorker.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace NearbyTest {

// A library of one song (and one hidden song, when asked for).
struct FakeLibrary final : Tolva::Multipeer::LocalLibrarySource {
    QByteArray libraryPayload(bool withUserState) override
    {
        askedForUserState = withUserState;
        if (failing)
            throw std::runtime_error("no database");
        std::lock_guard lock(payloadMutex_);
        return payload_;
    }
    // The test changes the library on the main thread while the worker may still be sending the last one.
    void setPayload(QByteArray next)
    {
        std::lock_guard lock(payloadMutex_);
        payload_ = std::move(next);
    }
    QByteArray payload() const
    {
        std::lock_guard lock(payloadMutex_);
        return payload_;
    }
    Tolva::LibraryManifest manifest(bool includeHidden) override
    {
        if (failing)
            throw std::runtime_error("no database");
        QList<Tolva::SongManifestEntry> songs{entry(QStringLiteral("Shown"))};
        if (includeHidden)
            songs.push_back(entry(QStringLiteral("Hidden")));
        return Tolva::LibraryManifest(QStringLiteral("THIS-DEVICE"), songs.size(), 1, 1,
                                      Tolva::LibraryManifest::computeLibraryHash(songs), songs);
    }
    // Red, or the colour the URL's fragment names; none for a URL ending in "none".
    void artwork(const QUrl& url, ArtworkDone done) override
    {
        if (url.path().endsWith(QStringLiteral("none")))
            return done(std::nullopt);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(url.hasFragment() ? QColor(url.fragment()) : QColor(Qt::red));
        done(image);
    }
    static Tolva::SongManifestEntry entry(const QString& title)
    {
        Tolva::SongManifestEntry e;
        e.identifier = title + QStringLiteral("-id");
        e.equivalenceHash = QStringLiteral("0011223344556677");
        e.contentHash = QStringLiteral("8899aabbccddeeff");
        e.title = title;
        return e;
    }

    std::atomic<bool> failing = false;
    std::atomic<bool> askedForUserState = false;

private:
    mutable std::mutex payloadMutex_;
    QByteArray payload_ = QByteArrayLiteral("{\"version\":1,\"songs\":[]}");
};

} // namespace NearbyTest
