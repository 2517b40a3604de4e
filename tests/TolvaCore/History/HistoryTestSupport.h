#pragma once

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/History/ListeningNotifications.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QFile>

#include <gtest/gtest.h>

namespace HistoryTesting {

inline Tolva::SongPtr song(const QString& name)
{
    Tolva::Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + name + QStringLiteral(".mp3"));
    parameters.title = name;
    return std::make_shared<Tolva::Song>(parameters);
}

// Posts the play tracker's notification with the given user info.
inline void postSessionEnded(const QVariantMap& userInfo)
{
    VeskKitCore::NotificationCenter::defaultCenter().post(Tolva::ListeningNotifications::sessionEnded(), nullptr, userInfo);
}

inline QVariantMap session(const Tolva::SongPtr& played, double duration, bool completed = true)
{
    return {{Tolva::ListeningNotifications::songKey(), QVariant::fromValue(played)},
            {Tolva::ListeningNotifications::durationKey(), duration},
            {Tolva::ListeningNotifications::completedKey(), completed}};
}

inline void writeStore(const QString& storageName, const QByteArray& bytes)
{
    QFile file(VeskKitCore::StorageManager::filePath(storageName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readStore(const QString& storageName)
{
    QFile file(VeskKitCore::StorageManager::filePath(storageName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh home with virtual time; no shared library, so nothing is mirrored.
class HistoryFixture : public ::testing::Test {
protected:
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
};

} // namespace HistoryTesting
