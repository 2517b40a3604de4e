#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace NearbyTest {

// A transport that keeps what is sent and sends every file at once, as told.
struct RecordingCourier final : Tolva::Multipeer::FileCourier {
    struct Sent {
        Tolva::Multipeer::MessageKind kind;
        std::optional<QString> argument;
        QString to;
    };
    void send(Tolva::Multipeer::MessageKind kind, const Tolva::Multipeer::Peer& peer) override
    {
        sent.push_back({kind, std::nullopt, peer.fingerprint});
    }
    void sendWith(Tolva::Multipeer::MessageKind kind, const QString& argument, const Tolva::Multipeer::Peer& peer) override
    {
        sent.push_back({kind, argument, peer.fingerprint});
    }
    void sendData(QByteArray, const Tolva::Multipeer::Peer&) override {}
    void sendResource(const QString& path, const QString& name, const Tolva::Multipeer::Peer&, std::function<void(bool)> done) override
    {
        resources.push_back({path, name});
        done(deliverResources);
    }
    void acceptFilesFrom(QSet<QString> fingerprints) override { senders = std::move(fingerprints); }

    // The list items of each message of a kind, in order.
    std::vector<QStringList> lists(Tolva::Multipeer::MessageKind kind) const
    {
        std::vector<QStringList> out;
        for (const Sent& s : sent) {
            if (s.kind == kind)
                out.push_back(Tolva::Multipeer::decodeList(s.argument.value_or(QString())).value_or(QStringList()));
        }
        return out;
    }
    int count(Tolva::Multipeer::MessageKind kind) const
    {
        return static_cast<int>(std::ranges::count_if(sent, [kind](const Sent& s) { return s.kind == kind; }));
    }

    std::vector<Sent> sent;
    std::vector<std::pair<QString, QString>> resources; // path, name
    QSet<QString> senders;
    bool deliverResources = true;
};

// An importer that keeps what it is handed.
struct RecordingImporter final : Tolva::Multipeer::ReceivedFilesImporter {
    void importReceivedFile(const QString& path, const std::optional<QString>& key) override
    {
        streamed.push_back(path);
        sourceKey = key;
    }
    void finishStreamingImportIfIdle() override { ++streamEnds; }
    void confirmImport(const QString& folder) override { confirmed.push_back(folder); }
    void discardStaging() override { ++discards; }

    QStringList streamed;
    std::optional<QString> sourceKey;
    int streamEnds = 0;
    QStringList confirmed;
    int discards = 0;
};

// A user who leaves every prompt open until the test presses one of its buttons.
struct WaitingUser final : Tolva::Multipeer::BouncerPrompts {
    void present(Tolva::Multipeer::AlertDefinition alert) override { shown.push_back(std::move(alert)); }
    void dismiss(const QString& title) override { dismissed.push_back(title); }
    // Presses the button of that title on the last prompt.
    void press(const QString& title)
    {
        const Tolva::Multipeer::AlertDefinition alert = shown.back();
        if (alert.primaryTitle == title && alert.primaryActions)
            return alert.primaryActions();
        if (alert.cancelTitle == title && alert.cancelActions)
            return alert.cancelActions();
        for (const Tolva::Multipeer::AlertButton& button : alert.otherButtons) {
            if (button.title == title && button.action)
                return button.action();
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }
    std::vector<Tolva::Multipeer::AlertDefinition> shown;
    QStringList dismissed;
};

// Counts the holds that keep the device awake.
struct AwakeCounter {
    std::function<Tolva::Multipeer::KeepAwakeHold()> maker()
    {
        return [this] {
            ++holds;
            return Tolva::Multipeer::KeepAwakeHold(new int(0), [this](void* p) {
                delete static_cast<int*>(p);
                --holds;
            });
        };
    }
    int holds = 0;
};

// Bytes that differ from place to place and from seed to seed, so a misplaced or mixed-up chunk shows.
inline QByteArray patternBytes(qsizetype size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251 + seed * 13) & 0xff);
    return bytes;
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace NearbyTest
