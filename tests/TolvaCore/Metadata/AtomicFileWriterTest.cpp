// Atomic file writes commit whole or put the old files back, and leave nothing behind either way.
#include "TolvaCore/Metadata/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Stages writes beside their destinations, commits them together and looks at what the folder
// holds afterwards. The helpers read and write whole files directly, so the checks do not lean on
// the writer. Two things are checked after success, failure and abandonment alike: the
// destinations hold what they should, and no temporary or backup file remains.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

class AtomicFileWriterTest : public ::testing::Test {
protected:
    // Goes by the names of the writer's temporary and backup files. The filter for files keeps the
    // folder that blocks a replacement out of the list.
    QStringList leftovers() const { return QDir(dir_.path()).entryList({"*.tmp.*", "*.backup"}, QDir::Files); }
    QTemporaryDir dir_;
};

TEST_F(AtomicFileWriterTest, CommitsNewAndExistingDestinationsAndLeavesNothingBehind)
{
    const QString existing = dir_.filePath("a.json");
    const QString fresh = dir_.filePath("b.json");
    put(existing, "old");
    AtomicFileWriter writer;
    writer.commit(); // nothing staged
    writer.stage(QByteArray("new"), existing, true);
    writer.stage(QJsonDocument(QJsonObject{{"k", 1}}), fresh, true);
    EXPECT_EQ(writer.pendingWrites().size(), 2u);
    writer.commit();
    EXPECT_EQ(contents(existing), "new");
    EXPECT_EQ(contents(fresh), R"({"k":1})");
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(writer.pendingWrites().empty());
}

TEST_F(AtomicFileWriterTest, AFailedReplacementPutsBackupsBackAndDiscardsTheRest)
{
    const QString first = dir_.filePath("first");
    const QString blocked = dir_.filePath("blocked");
    const QString third = dir_.filePath("third");
    put(first, "first old");
    put(third, "third old");
    // A non-empty folder cannot be replaced by a file.
    QDir().mkpath(blocked + "/inside");
    AtomicFileWriter writer;
    writer.stage(QByteArray("first new"), first, true);
    // Staged between two good writes, so that a commit going in staging order has one replacement
    // to undo and one not yet made when it fails. Both old contents must be there afterwards.
    writer.stage(QByteArray("blocked new"), blocked);
    writer.stage(QByteArray("third new"), third, true);
    try {
        writer.commit();
        ADD_FAILURE() << "commit replaced a folder";
    } catch (const AtomicFileWriteError& error) {
        EXPECT_EQ(error.code(), AtomicFileWriteErrorCode::replaceFailed);
    }
    EXPECT_EQ(contents(first), "first old");
    EXPECT_EQ(contents(third), "third old");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AtomicFileWriterTest, StagingIntoAMissingFolderFailsWithoutAddingAWrite)
{
    AtomicFileWriter writer;
    // The error comes from stage and not from a later commit, and the failed write must not stay
    // in the list for that commit to find.
    EXPECT_THROW(writer.stage(QByteArray("x"), dir_.filePath("no/such/folder/file")), AtomicFileWriteError);
    EXPECT_TRUE(writer.pendingWrites().empty());
}

TEST_F(AtomicFileWriterTest, DestroyingAWriterDiscardsWhatItStaged)
{
    {
        // The scope ends the writer without a commit, so its destructor has to remove the staged
        // file.
        AtomicFileWriter writer;
        writer.stage(QByteArray("x"), dir_.filePath("never"));
    }
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QFile::exists(dir_.filePath("never")));
}

} // namespace
