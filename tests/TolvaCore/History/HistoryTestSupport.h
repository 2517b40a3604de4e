/*
 * Helpers shared by the history tests: they make songs from a bare name, plant or read the raw
 * bytes of a named store, and set up a fixture. A test plants bytes before it builds the object
 * that loads them, and reads them back after a save.
 */
#pragma once

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaModel/Entities/Song.h"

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

inline void writeStore(const QString& storageName, const QByteArray& bytes)
{
    QFile file(VeskKitCore::StorageManager::filePath(storageName));
    // A failed open leaves this helper only; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readStore(const QString& storageName)
{
    QFile file(VeskKitCore::StorageManager::filePath(storageName));
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh home with virtual time; no shared library, so nothing is mirrored.
class HistoryFixture : public ::testing::Test {
protected:
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
};

} // namespace HistoryTesting
