#pragma once

#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "WatchTransfer/Link/WatchSessionLink.h"

#include <vector>

namespace WatchTesting {

// A link that records what is handed to it; tests deliver events to its delegate by hand.
class FakeWatchLink final : public Tolva::WatchSessionLink {
public:
    struct Transfer {
        QString path;
        QVariantMap metadata;
    };

    bool isReachable() const override { return reachable; }
    QStringList outstandingTransferFilenames() const override { return outstanding; }
    void activate() override { ++activations; }
    void send(const QByteArray& data) override { sent.push_back(data); }
    void transferFile(const QString& path, const QVariantMap& metadata) override
    {
        transfers.push_back({path, metadata});
    }

    bool reachable = true;
    QStringList outstanding;
    int activations = 0;
    std::vector<QByteArray> sent;
    std::vector<Transfer> transfers;
};

// Texts from literals, for tables of ids.
inline std::vector<QString> texts(std::initializer_list<const char*> literals)
{
    std::vector<QString> result;
    for (const char* literal : literals)
        result.push_back(QString::fromUtf8(literal));
    return result;
}

inline std::vector<QString> idsOf(const std::vector<Tolva::SongRecord>& songs)
{
    std::vector<QString> ids;
    for (const Tolva::SongRecord& song : songs)
        ids.push_back(song.id);
    return ids;
}

} // namespace WatchTesting
