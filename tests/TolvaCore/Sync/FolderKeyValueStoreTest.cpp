// The folder store keeps value types, ignores stray files, and tells a missing folder from an empty one.
#include "TolvaCore/Sync/FolderKeyValueStore.h"

#include "Support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva::Sync;

namespace {

using Reason = FolderKeyValueStore::ChangeReason;

// What a sync tool does between two machines: copies every file of one folder into the other.
void copyAcross(const QString& from, const QString& to)
{
    // Subfolders are passed over. A file found only in `to` stays there, so a deletion does not
    // travel with the copy and has to be made by hand in the test.
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        // QFile::copy refuses to overwrite, so an older copy must go first. The result is ignored
        // because the name may not be there yet.
        QFile::remove(to + u'/' + name);
        // A failed ASSERT returns from this helper alone: the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name));
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // WriteOnly empties an existing file, and the destructor closes it, so the bytes are written
    // out when the helper returns.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct Recorded {
    Reason reason;
    QStringList keys;
};

class FolderKeyValueStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the signal is connected, so `changes` starts out empty whatever the first
        // folder reports.
        store.setFolder(dir.path());
        QObject::connect(&store, &FolderKeyValueStore::changedExternally,
                         [this](Reason reason, const QStringList& keys) { changes.push_back({reason, keys}); });
    }

    // Declared before the store, hence destroyed after it: the folder outlives the store that uses
    // it.
    QTemporaryDir dir;
    FolderKeyValueStore store;
    std::vector<Recorded> changes;
};

TEST_F(FolderKeyValueStoreTest, ValuesKeepTheirTypes)
{
    // The integer is 2^53 + 1; carried through a double it would come back as 9007199254740992.
    const QVariant values[] = {
        QVariant(true),
        QVariant(qlonglong(9007199254740993)), // not exact as a double
        QVariant(2.5),
        QVariant(QStringLiteral("Dark ✓")),
        QVariant(QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 250), Qt::UTC)),
        QVariant(QByteArray("\x00\xff raw", 6)),
        QVariant(QVariantList{1, QStringLiteral("two"), QVariantMap{{QStringLiteral("three"), false}}}),
        QVariant(QVariantMap{{QStringLiteral("list"), QVariantList{}}, {QStringLiteral("n"), 0.25}}),
    };
    for (const QVariant& value : values) {
        // All values share one key, so a write must also clear the other kind of file: the byte
        // array makes the .bin, and the list after it has to take that away again.
        store.setValue(QStringLiteral("settings.value"), value);
        const std::optional<QVariant> read = store.value(QStringLiteral("settings.value"));
        ASSERT_TRUE(read) << value.typeName();
        // Integers of any width come back as 64-bit ones.
        EXPECT_EQ(read->typeId() == QMetaType::Int ? QMetaType::LongLong : read->typeId(),
                  value.typeId() == QMetaType::Int ? QMetaType::LongLong : value.typeId())
            << value.typeName();
        // The type check above sees the outermost value alone. QVariant compares numbers of
        // different widths by value, so the 1 inside the list may come back wider and still match.
        EXPECT_EQ(*read, value) << value.typeName();
    }
    // Bytes are kept as they are in "<key>.bin", other values in "<key>.json"; never both.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("settings.value.bin"))));
    store.setValue(QStringLiteral("flags.A"), QByteArray("payload"));
    QFile bytes(dir.filePath(QStringLiteral("flags.A.bin")));
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes.readAll(), QByteArray("payload"));
    // JSON has no NaN, and QPoint is not a type the store carries; both are refused at the write.
    EXPECT_THROW(store.setValue(QStringLiteral("settings.bad"), QVariant(std::nan(""))), KeyValueStoreError);
    EXPECT_THROW(store.setValue(QStringLiteral("settings.bad"), QVariant(QPoint(1, 2))), KeyValueStoreError);
    // A date whose text would not read back is neither written nor read.
    EXPECT_THROW(store.setValue(QStringLiteral("settings.bad"), QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC))),
                 KeyValueStoreError);
    // 23:00 at five hours behind UTC is 04:00 on 10000-01-01 in UTC, one digit too many for a
    // four-digit year. Decoding answers with no value here, where writing throws.
    EXPECT_FALSE(FolderKeyValueStore::decodeTyped(R"({"type":"date","value":"9999-12-31T23:00:00.000-05:00"})"));
}

TEST_F(FolderKeyValueStoreTest, OtherNamesAndBadFilesAreIgnored)
{
    store.setValue(QStringLiteral("flags.A"), QByteArray("mine"));
    // Three of these end in ".bin", so the suffix alone does not decide; what stands before it
    // must pass as a key too. A space is not what rules out the first: "settings.Dark mode" is a
    // valid key further down.
    const char* others[] = {
        "flags.A (conflicted copy 2025-03-01).bin",
        "flags.A.sync-conflict-20250301-101010-ABCDEFG.bin",
        "flags.A.bin~",
        ".flags.B.bin",
        "flags.C.bin.tmp",
        "notes.txt",
    };
    for (const char* name : others)
        writeFile(dir.filePath(QLatin1String(name)), "theirs");
    // These two have good names but bad contents: one does not parse, the other parses but lacks
    // the "type" member. Each loses its own key without failing the whole snapshot.
    writeFile(dir.filePath(QStringLiteral("settings.broken.json")), "{not json");
    writeFile(dir.filePath(QStringLiteral("settings.untyped.json")), R"({"value":1})");
    const QVariantMap snapshot = store.snapshot();
    EXPECT_EQ(snapshot.keys(), QStringList{QStringLiteral("flags.A")});
    EXPECT_FALSE(store.value(QStringLiteral("settings.broken")));
    // A key becomes a file name, so one that would leave the folder, hide the file or look like a
    // conflicted copy is refused.
    for (const char* key : {"flags.A (conflicted copy)", "../up", ".hidden", "a/b", ""})
        EXPECT_THROW(store.setValue(QLatin1String(key), 1), KeyValueStoreError) << key;
}

TEST_F(FolderKeyValueStoreTest, AMissingFolderIsUnavailableNeverEmpty)
{
    store.setValue(QStringLiteral("flags.A"), QByteArray("mine"));
    const QString path = dir.path();
    ASSERT_TRUE(dir.remove());
    // No event loop has run since the removal, so the answer comes from looking at the folder and
    // not from the watcher.
    EXPECT_FALSE(store.isAvailable());
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { store.snapshot(); }, [&] { store.value(QStringLiteral("flags.A")); },
             [&] { store.setValue(QStringLiteral("flags.A"), QByteArray("x")); },
             [&] { store.remove(QStringLiteral("flags.A")); }}) {
        // EXPECT_THROW would check the type alone; the code matters here, as bad keys and values
        // throw the same class.
        try {
            use();
            ADD_FAILURE() << "used an unavailable store";
        } catch (const KeyValueStoreError& error) {
            EXPECT_EQ(error.code(), KeyValueStoreErrorCode::unavailable);
        }
    }
    // Never made again by a write: whoever removed it meant it.
    EXPECT_FALSE(QDir(path).exists());
    // Drops anything the failed uses recorded, so the count below belongs to synchronize().
    changes.clear();
    store.synchronize();
    // The file of flags.A is gone as well, yet no key is named: a listener must not take a lost
    // folder for deleted values.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].keys.isEmpty());

    // A store that was never given a folder behaves like one whose folder is missing.
    FolderKeyValueStore off;
    EXPECT_FALSE(off.isAvailable());
    EXPECT_THROW(off.snapshot(), KeyValueStoreError);
}

TEST_F(FolderKeyValueStoreTest, AFolderBackAfterAFailedUseIsReported)
{
    // Gone and back between two looks: whoever failed meanwhile still learns it can go on.
    const QString path = dir.path();
    ASSERT_TRUE(dir.remove());
    // The failed write has to be remembered: at the next look the folder is there again, just as
    // at the last good one.
    EXPECT_THROW(store.setValue(QStringLiteral("flags.A"), QByteArray("x")), KeyValueStoreError);
    ASSERT_TRUE(QDir().mkpath(path));
    store.synchronize();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].keys.isEmpty());
    // The return is told once; a second look with nothing new stays silent.
    store.synchronize();
    EXPECT_EQ(changes.size(), 1u);
    QDir(path).removeRecursively();
}

TEST_F(FolderKeyValueStoreTest, OtherProcessesChangesAreReportedButOwnWritesAreNot)
{
    QTemporaryDir otherMachine;
    FolderKeyValueStore other;
    other.setFolder(otherMachine.path());

    store.setValue(QStringLiteral("flags.A"), QByteArray("a1"));
    store.setValue(QStringLiteral("settings.Dark mode"), true);
    // The look finds both files but knows them as its own writes.
    store.synchronize();
    EXPECT_TRUE(changes.empty());

    other.setValue(QStringLiteral("flags.B"), QByteArray("b1"));
    copyAcross(otherMachine.path(), dir.path());
    store.synchronize();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].reason, Reason::serverChange);
    EXPECT_EQ(changes[0].keys, QStringList{QStringLiteral("flags.B")});
    EXPECT_EQ(store.value(QStringLiteral("flags.B")), QVariant(QByteArray("b1")));

    // A rewrite of the same size within one clock tick still shows.
    other.setValue(QStringLiteral("flags.B"), QByteArray("b2"));
    // "b1" and "b2" are both two bytes long, so neither size nor a coarse time stamp can tell them
    // apart.
    copyAcross(otherMachine.path(), dir.path());
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("settings.Dark mode.json"))));
    changes.clear();
    store.synchronize();
    ASSERT_EQ(changes.size(), 1u);
    // A changed and a removed file come in one report, with the keys in sorted order.
    EXPECT_EQ(changes[0].keys, (QStringList{QStringLiteral("flags.B"), QStringLiteral("settings.Dark mode")}));

    // The watcher reports without being asked.
    changes.clear();
    writeFile(dir.filePath(QStringLiteral("flags.C.bin")), "c");
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !changes.empty(); }));
}

TEST_F(FolderKeyValueStoreTest, AnotherFolderIsAnAccountChange)
{
    QTemporaryDir second;
    store.setFolder(second.path());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].reason, Reason::accountChange);
    store.setFolder(second.path());
    EXPECT_EQ(changes.size(), 1u);
    // An empty path switches the store off, which is reported too, whereas setting the same folder
    // again was not.
    store.setFolder(QString());
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_FALSE(store.isAvailable());
}

} // namespace
