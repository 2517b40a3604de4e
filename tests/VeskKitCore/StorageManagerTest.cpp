// Stores save a burst of marks in one write; a failed write keeps the previous file and is retried.
#include "VeskKitCore/Storage/StorageManager.h"

#include "Support/FileSizeLimit.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <atomic>
#include <mutex>

using namespace VeskKitCore;

namespace {

// A root object whose stored form is its text; it counts how often it was encoded.
class TextStore final : public Storable {
public:
    explicit TextStore(QString name) : name_(std::move(name)) {}

    QString storageName() const override { return name_; }
    QByteArray encode() const override
    {
        ++encodings;
        // Both encode and change take the mutex around the text, so an encoding sees the old text
        // or the new one, not a half-made change.
        std::lock_guard lock(mutex_);
        return text_.toUtf8();
    }
    void change(const QString& text)
    {
        {
            // The lock ends with this inner block, before the manager is told. The mutex is not
            // recursive, so a manager that encoded during setNeedsSave on this thread would
            // otherwise block on it.
            std::lock_guard lock(mutex_);
            text_ = text;
        }
        manager.setNeedsSave();
    }

    // Mutable because encode is const, and atomic so that a test can read the count without taking
    // the mutex.
    mutable std::atomic<int> encodings{0};

private:
    QString name_;
    mutable std::mutex mutex_;
    QString text_;

public:
    // Members are destroyed in reverse order, so the manager goes first, while the name, mutex and
    // text that it reaches through this object still exist.
    StorageManager manager{*this}; // last, as owners keep it
};

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class StorageManagerTest : public ::testing::Test {
protected:
    // Both steps are needed: moving the virtual time makes a delayed save due, and waitForWrites
    // holds the test until the file can be checked.
    void runSaves(TextStore& store, double seconds = 2.0)
    {
        time.advanceSeconds(seconds);
        store.manager.waitForWrites();
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
};

} // namespace

TEST_F(StorageManagerTest, StoresLiveInTheApplicationSupportFolder)
{
    TextStore store(QStringLiteral("IdentifierList"));
    EXPECT_EQ(store.manager.filePath(), home.dataFolder() + QStringLiteral("/IdentifierList"));
    EXPECT_EQ(store.manager.fileUrl(), QUrl::fromLocalFile(home.dataFolder() + QStringLiteral("/IdentifierList")));
    EXPECT_EQ(StorageManager::documentsPath(QStringLiteral("IdentifierList")),
              home.documentsFolder() + QStringLiteral("/IdentifierList"));
    EXPECT_TRUE(QDir(home.dataFolder()).exists()) << "the folder is created when missing";
    // An empty name, the parent folder and a name with a slash do not name a file directly in the
    // folder, so each is refused with an exception instead of answered with a path.
    for (const char* name : {"", "..", "a/b"})
        EXPECT_THROW(StorageManager::filePath(QString::fromLatin1(name)), StorageError) << name;
}

TEST_F(StorageManagerTest, TenMarksWithinTwoSecondsLeadToOneWrite)
{
    TextStore store(QStringLiteral("Store"));
    // Ten marks 0.15 s apart take 1.5 s of virtual time, which is still too early for the write.
    for (int i = 0; i < 10; ++i) {
        store.change(QStringLiteral("version %1").arg(i));
        time.advanceSeconds(0.15);
    }
    EXPECT_FALSE(QFile::exists(store.manager.filePath())) << "nothing is written before the delay";
    EXPECT_EQ(store.encodings.load(), 0);
    // Another 0.5 s brings the total to 2 s after the first mark, and by then the one write must
    // have come. It holds the text as it is when encoded, "version 9", not the text of the first
    // mark.
    runSaves(store, 0.5);
    EXPECT_EQ(store.encodings.load(), 1);
    EXPECT_EQ(contents(store.manager.filePath()), QByteArray("version 9"));
    EXPECT_FALSE(store.manager.needsSave());

    runSaves(store, 10);
    EXPECT_EQ(store.encodings.load(), 1) << "no change, no further write";
    store.change(QStringLiteral("later"));
    runSaves(store);
    EXPECT_EQ(contents(store.manager.filePath()), QByteArray("later"));
}

TEST_F(StorageManagerTest, EachMarkedStoreIsSavedOnceAndOnlyThose)
{
    TextStore first(QStringLiteral("First"));
    TextStore second(QStringLiteral("Second"));
    TextStore untouched(QStringLiteral("Untouched"));
    first.change(QStringLiteral("one"));
    second.change(QStringLiteral("two"));
    time.advanceSeconds(2);
    first.manager.waitForWrites();
    second.manager.waitForWrites();
    // Waiting on a store that was never marked must return as well, although it has nothing to
    // write.
    untouched.manager.waitForWrites();
    EXPECT_EQ(first.encodings.load(), 1);
    EXPECT_EQ(second.encodings.load(), 1);
    EXPECT_EQ(contents(first.manager.filePath()), QByteArray("one"));
    EXPECT_EQ(contents(second.manager.filePath()), QByteArray("two"));
    EXPECT_EQ(untouched.encodings.load(), 0);
    EXPECT_FALSE(QFile::exists(untouched.manager.filePath()));
}

TEST_F(StorageManagerTest, AFailedWriteKeepsThePreviousFileAndIsRetried)
{
    TextStore store(QStringLiteral("Store"));
    store.change(QStringLiteral("good"));
    runSaves(store);
    ASSERT_EQ(contents(store.manager.filePath()), QByteArray("good"));

    {
        // The limit holds only inside this block. "good" was written before it, and the retry
        // below comes after it is lifted, so only the long text meets it.
        TestSupport::FileSizeLimit limit(8);
        store.change(QStringLiteral("a text too long for the limit"));
        runSaves(store);
    }
    EXPECT_EQ(contents(store.manager.filePath()), QByteArray("good")) << "the old file is neither cut nor deleted";
    // The mark stays after a failure, so the store still counts as unsaved, and the error is kept
    // for whoever asks.
    EXPECT_TRUE(store.manager.needsSave());
    ASSERT_TRUE(store.manager.lastSaveError().has_value());
    EXPECT_EQ(QDir(home.dataFolder()).entryList(QDir::Files), QStringList{QStringLiteral("Store")})
        << "no temporary file is left";

    // The store is already marked here. If setNeedsSave scheduled a save only when the mark
    // changed from unset to set, this change would never reach the disk.
    store.change(QStringLiteral("retried"));
    runSaves(store);
    EXPECT_EQ(contents(store.manager.filePath()), QByteArray("retried")) << "a store left marked still schedules";
    EXPECT_FALSE(store.manager.lastSaveError().has_value());
}

TEST_F(StorageManagerTest, AnEncodingThatThrowsIsAFailedSaveNotACrash)
{
    struct Throwing final : Storable {
        QString storageName() const override { return QStringLiteral("Throwing"); }
        QByteArray encode() const override { throw std::runtime_error("state is inconsistent"); }
        StorageManager manager{*this};
    } store;
    // The file is written directly, not through the store, so that there is an earlier content
    // which the failed saves must leave alone.
    AtomicFile::write(store.manager.filePath(), "previous");
    store.manager.setNeedsSave();
    time.advanceSeconds(2);
    store.manager.waitForWrites();
    EXPECT_TRUE(store.manager.needsSave());
    ASSERT_TRUE(store.manager.lastSaveError().has_value());
    EXPECT_TRUE(store.manager.lastSaveError()->message().contains(QStringLiteral("state is inconsistent")));
    // A scheduled save has no caller to tell, so its failure is kept in lastSaveError. saveNow has
    // one and throws the failure to it.
    EXPECT_THROW(store.manager.saveNow(), StorageError);
    EXPECT_EQ(contents(store.manager.filePath()), QByteArray("previous"));
}

TEST_F(StorageManagerTest, FlushAllWritesMarkedStoresAtOnce)
{
    TextStore marked(QStringLiteral("Marked"));
    TextStore clean(QStringLiteral("Clean"));
    marked.change(QStringLiteral("pending"));
    // flushAll is static and is given no store: it finds the marked ones itself and returns a list
    // of failures, empty here. The virtual time has not moved, so this write does not come from
    // the delayed save.
    EXPECT_TRUE(StorageManager::flushAll().empty());
    EXPECT_EQ(contents(marked.manager.filePath()), QByteArray("pending"));
    EXPECT_FALSE(QFile::exists(clean.manager.filePath()));
    EXPECT_FALSE(marked.manager.needsSave());

    time.advanceSeconds(2);
    marked.manager.waitForWrites();
    EXPECT_EQ(marked.encodings.load(), 1) << "the request scheduled before the flush finds nothing to do";

    marked.change(QStringLiteral("too long for the limit"));
    // Declared after the stores, the limit is destroyed before them, so it is already lifted when
    // their destructors run.
    TestSupport::FileSizeLimit limit(8);
    const std::vector<StorageError> failures = StorageManager::flushAll();
    // Two stores exist but only one failure is listed, because the unmarked one is not written at
    // all. The failed store keeps its mark.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(marked.manager.needsSave());
}

TEST_F(StorageManagerTest, MovesAFileLeftInTheDocumentsFolder)
{
    const QString name = QStringLiteral("IdentifierList");
    const QString oldPath = StorageManager::documentsPath(name);
    // With no file at the old path there is nothing to do, and that has an outcome of its own,
    // apart from a failure.
    EXPECT_EQ(StorageManager::moveFromDocuments(name), StorageManager::MoveOutcome::nothingToMove);

    AtomicFile::write(oldPath, "old");
    EXPECT_EQ(StorageManager::moveFromDocuments(name), StorageManager::MoveOutcome::moved);
    EXPECT_FALSE(QFile::exists(oldPath));
    EXPECT_EQ(contents(StorageManager::filePath(name)), QByteArray("old"));

    // Now both folders hold a file of this name. The move is refused and both files keep their
    // bytes, so neither store is lost to the other.
    AtomicFile::write(oldPath, "older");
    EXPECT_EQ(StorageManager::moveFromDocuments(name), StorageManager::MoveOutcome::failed);
    EXPECT_EQ(contents(oldPath), QByteArray("older")) << "the old store stays where it was";
    EXPECT_EQ(contents(StorageManager::filePath(name)), QByteArray("old")) << "the current store is not replaced";
}

TEST_F(StorageManagerTest, LoadAnswersTheBytesOrMovesAnUndecodableFileAside)
{
    const QString name = QStringLiteral("Store");
    QByteArray seen;
    // The callback decides whether the bytes can be decoded: here they must start with a brace. It
    // also notes what it was given, so the test can check that load passed on the file's content.
    auto accept = [&seen](const QByteArray& bytes) {
        seen = bytes;
        return bytes.startsWith('{');
    };
    EXPECT_EQ(StorageManager::load(name, accept).status, StorageManager::LoadResult::Status::absent);

    AtomicFile::write(StorageManager::filePath(name), "{}");
    EXPECT_EQ(StorageManager::load(name, accept).status, StorageManager::LoadResult::Status::loaded);
    EXPECT_EQ(seen, QByteArray("{}"));

    AtomicFile::write(StorageManager::filePath(name), "garbage");
    // The callback refuses "garbage", so the file leaves the store's path but its bytes stay
    // readable at movedAsidePath. A later save to the store's path then does not overwrite them.
    const StorageManager::LoadResult result = StorageManager::load(name, accept);
    EXPECT_EQ(result.status, StorageManager::LoadResult::Status::movedAside);
    EXPECT_FALSE(QFile::exists(StorageManager::filePath(name)));
    EXPECT_EQ(contents(result.movedAsidePath), QByteArray("garbage"));

    // The file was moved aside above, so nothing is at the store's path, and purge still answers
    // true: an absent file counts as purged. The second call has a real file to delete.
    EXPECT_TRUE(StorageManager::purge(name));
    AtomicFile::write(StorageManager::filePath(name), "{}");
    EXPECT_TRUE(StorageManager::purge(name));
    EXPECT_FALSE(QFile::exists(StorageManager::filePath(name)));
}
