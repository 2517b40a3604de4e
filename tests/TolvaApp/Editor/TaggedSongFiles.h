#pragma once

#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaModel/Entities/Song.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Songs on tagged FLAC files made once with ffmpeg (title "Fixture Title", artist "Fixture Artist",
// album "Fixture Album", track 5/12, genre "Ambient"), before any writer thread starts; each test
// edits copies in its own folder.
class TaggedSongFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fixtures_ = new QTemporaryDir;
        made_ = AudioFixtures::makeSome(fixtures_->path(), {QStringLiteral("lossless.flac")});
    }
    static void TearDownTestSuite()
    {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made_) << "the tagged fixture could not be made"; }

    // A song on a writable copy; its title is the file's unless given.
    Tolva::SongPtr songOnCopy(const QString& name, Tolva::Song::Parameters parameters = {})
    {
        const QString path = AudioFixtures::copyWritable(fixtures_->path(), QStringLiteral("lossless.flac"), scratch_.filePath(name));
        parameters.assetUrl = QUrl::fromLocalFile(path);
        if (!parameters.title)
            parameters.title = QStringLiteral("Fixture Title");
        return std::make_shared<Tolva::Song>(parameters);
    }
    // A song whose file no writer can take.
    Tolva::SongPtr brokenSong()
    {
        const QString path = scratch_.filePath(QStringLiteral("broken.flac"));
        AudioFixtures::writeFile(path, "not audio");
        return std::make_shared<Tolva::Song>(Tolva::Song::Parameters{.assetUrl = QUrl::fromLocalFile(path), .title = QStringLiteral("Broken")});
    }
    static QVariantMap tagsOf(const Tolva::SongPtr& song)
    {
        return Tolva::TagLibWrapper::getMetadata(song->assetUrl().toLocalFile()).value_or(QVariantMap());
    }

    QTemporaryDir scratch_;
    // What the tests' editors rewrite the copies through.
    std::shared_ptr<Tolva::MetadataWriter> writer = std::make_shared<Tolva::MetadataWriter>();
    static inline QTemporaryDir* fixtures_ = nullptr;
    static inline bool made_ = false;
};
