// The import journal reads back every noted name whole, from many threads and the older form alike.
#include "ImportTestSupport.h"

#include "TolvaCore/Import/ImportJournal.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include <QSet>

#include <atomic>
#include <thread>

using namespace Tolva;
using namespace ImportTesting;

namespace {

// Names a stored file may have, line breaks and the journal's own escape characters among them.
QStringList oddJournalNames()
{
    return {QStringLiteral("plain.flac"),
            QStringLiteral("line\nbreak.flac"),
            QStringLiteral("carriage\rreturn.flac"),
            QStringLiteral("two\n\nbreaks\n.flac"),
            QStringLiteral("percent %41 %.flac"),
            QStringLiteral("back\\slash\\n.flac"),
            QStringLiteral("tab\there.flac"),
            QStringLiteral("Artists/Sigur Rós/日本語/01 Hoppípolla.flac")};
}

class ImportJournalTest : public ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        QDir().mkpath(libraryFolder);
    }

    QString onlyJournal()
    {
        const QStringList journals = ImportJournal::leftBehind(libraryFolder);
        EXPECT_EQ(journals.size(), 1);
        return journals.value(0);
    }

    void writeOldJournal(const QByteArray& lines)
    {
        writeBytes(libraryFolder + u'/' + QString::fromLatin1(ImportJournal::filePrefix) + QStringLiteral("old"), lines);
    }

    QStringList recover()
    {
        bool finished = false;
        importer->recoverAfterLaunch([&](const LocalFileImporter::Summary&) { finished = true; });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return finished; }, std::chrono::seconds(60)));
        settle();
        const std::vector<QString> ids = storedIDs();
        return QStringList(ids.begin(), ids.end());
    }
};

} // namespace

TEST_F(ImportJournalTest, EveryNameNotedIsReadBackWhole)
{
    QStringList stored;
    {
        ImportJournal journal(libraryFolder);
        for (const QString& name : oddJournalNames()) {
            copyFixture(libraryFolder + u'/' + name);
            ASSERT_TRUE(journal.record(libraryFolder + u'/' + name)) << name.toStdString();
            stored << libraryFolder + u'/' + name;
        }
        // A name noted for a store that never happened names nothing.
        ASSERT_TRUE(journal.record(libraryFolder + QStringLiteral("/never stored.flac")));
    }
    const ImportJournal::Pending pending = ImportJournal::pendingFiles(libraryFolder, onlyJournal());
    EXPECT_TRUE(pending.complete);
    EXPECT_EQ(pending.files, stored);
}

// Stores on many threads note their paths at once; every line comes back whole, none mixed with another.
TEST_F(ImportJournalTest, NamesNotedByManyThreadsAtOnceAreEachReadBackWhole)
{
    constexpr int threads = 8;
    constexpr int perThread = 60;
    const auto nameOf = [&](int thread, int index) {
        return libraryFolder + QStringLiteral("/t%1 line\nbreak %2 %3.flac").arg(thread).arg(index).arg(QString(80, u'é'));
    };
    QSet<QString> stored;
    for (int thread = 0; thread < threads; ++thread) {
        for (int index = 0; index < perThread; ++index) {
            const QString name = nameOf(thread, index);
            writeBytes(name, "a");
            stored << name;
        }
    }
    std::atomic<int> failures{0};
    {
        ImportJournal journal(libraryFolder);
        std::vector<std::thread> writers;
        for (int thread = 0; thread < threads; ++thread) {
            writers.emplace_back([&, thread] {
                for (int index = 0; index < perThread; ++index) {
                    failures += journal.record(nameOf(thread, index)) ? 0 : 1;
                }
            });
        }
        for (std::thread& writer : writers)
            writer.join();
    }
    EXPECT_EQ(failures.load(), 0);
    const ImportJournal::Pending pending = ImportJournal::pendingFiles(libraryFolder, onlyJournal());
    EXPECT_TRUE(pending.complete);
    EXPECT_EQ(QSet<QString>(pending.files.begin(), pending.files.end()), stored);
    EXPECT_EQ(pending.files.size(), stored.size());
}

// Journals written before entries were escaped hold one name a line, as it is; a name with a line break
// was written across lines.
TEST_F(ImportJournalTest, JournalsOfTheEarlierFormAreStillRead)
{
    for (const QString& name : {QStringLiteral("old one.flac"), QStringLiteral("Artists/A/B/01 old.flac"), QStringLiteral("split\nacross.flac")})
        copyFixture(libraryFolder + u'/' + name);
    writeOldJournal("old one.flac\nnever stored.flac\nsplit\nacross.flac\nArtists/A/B/01 old.flac\n");
    const ImportJournal::Pending pending = ImportJournal::pendingFiles(libraryFolder, onlyJournal());
    EXPECT_TRUE(pending.complete);
    EXPECT_EQ(pending.files, (QStringList{libraryFolder + QStringLiteral("/old one.flac"), libraryFolder + QStringLiteral("/split\nacross.flac"),
                                          libraryFolder + QStringLiteral("/Artists/A/B/01 old.flac")}));
}

// Journals are the library folder's own files by their prefix: not a folder so named, nor one below.
TEST_F(ImportJournalTest, OnlyTheLibraryFoldersOwnJournalsAreLeftBehind)
{
    const QString prefix = libraryFolder + u'/' + QString::fromLatin1(ImportJournal::filePrefix);
    for (const QString& path : {libraryFolder + QStringLiteral("/song.flac"), prefix + u'b', prefix + u'a',
                                libraryFolder + QStringLiteral("/Album/") + QString::fromLatin1(ImportJournal::filePrefix) + u'c'}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeBytes(path, QByteArray("x"));
    }
    QDir().mkpath(prefix + QStringLiteral("folder"));
    EXPECT_EQ(ImportJournal::leftBehind(libraryFolder), (QStringList{prefix + u'a', prefix + u'b'}));
}

// A program stopped after storing a file with a line break in its name: the next launch adds its song.
TEST_F(ImportJournalTest, TheLaunchAddsAStoredFileWhateverItsNameAndThenDropsTheJournal)
{
    const QString name = QStringLiteral("stopped\nhere.flac");
    {
        ImportJournal journal(libraryFolder);
        ASSERT_TRUE(journal.record(libraryFolder + u'/' + name));
        copyFixture(libraryFolder + u'/' + name);
    }
    EXPECT_EQ(recover(), QStringList{name});
    EXPECT_TRUE(ImportJournal::leftBehind(libraryFolder).isEmpty());
}

// The launch removes a journal only once every file it names has its song: one it cannot add now is
// tried again at the next launch, not left in the library folder unknown.
TEST_F(ImportJournalTest, AJournalWhoseFilesAreNotAllAddedStays)
{
    copyFixture(libraryFolder + QStringLiteral("/good.flac"));
    writeBytes(libraryFolder + QStringLiteral("/damaged since.flac"), QByteArray(4096, '\x5a'));
    {
        ImportJournal journal(libraryFolder);
        ASSERT_TRUE(journal.record(libraryFolder + QStringLiteral("/good.flac")));
        ASSERT_TRUE(journal.record(libraryFolder + QStringLiteral("/damaged since.flac")));
    }
    EXPECT_EQ(recover(), QStringList{QStringLiteral("good.flac")});
    EXPECT_EQ(ImportJournal::leftBehind(libraryFolder).size(), 1);

    // Mended (here: replaced by a good copy), it is added and the journal goes.
    ASSERT_TRUE(QFile::remove(libraryFolder + QStringLiteral("/damaged since.flac")));
    copyFixture(libraryFolder + QStringLiteral("/damaged since.flac"));
    EXPECT_EQ(recover(), (QStringList{QStringLiteral("damaged since.flac"), QStringLiteral("good.flac")}));
    EXPECT_TRUE(ImportJournal::leftBehind(libraryFolder).isEmpty());
}

// A journal whose entries cannot all be read back (damaged on disk) is never taken for an empty one.
TEST_F(ImportJournalTest, ADamagedJournalIsKept)
{
    copyFixture(libraryFolder + QStringLiteral("/first.flac"));
    {
        ImportJournal journal(libraryFolder);
        ASSERT_TRUE(journal.record(libraryFolder + QStringLiteral("/first.flac")));
    }
    const QString path = onlyJournal();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("bad escape %G\n");
    file.close();
    const ImportJournal::Pending pending = ImportJournal::pendingFiles(libraryFolder, path);
    EXPECT_FALSE(pending.complete);
    EXPECT_EQ(pending.files, QStringList{libraryFolder + QStringLiteral("/first.flac")});

    EXPECT_EQ(recover(), QStringList{QStringLiteral("first.flac")});
    EXPECT_TRUE(QFileInfo::exists(path));
}
