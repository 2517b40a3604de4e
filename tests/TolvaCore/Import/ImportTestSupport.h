#pragma once

#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include "TagBridge/TagLibTagReader.h"
#include "Support/HeardNotices.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/LibraryTestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace ImportTesting {

inline QString fixture()
{
    return QStringLiteral(TOLVA_TEST_FIXTURES "/silence.flac");
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Sets a file's access and modification times to `moment`.
inline void setFileTimes(const QString& path, const timespec& moment)
{
    const timespec times[2]{moment, moment};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

inline timespec modificationTime(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return status.st_mtim;
}

// Other bytes of the same length, the file's times kept: only reading it tells it changed.
inline void replaceBytesKeepingSizeAndTime(const QString& path)
{
    const timespec modified = modificationTime(path);
    const qint64 size = QFileInfo(path).size();
    writeBytes(path, QByteArray(size, '\x5a'));
    setFileTimes(path, modified);
}

inline void copyFixture(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::copy(fixture(), path)) << path.toStdString();
}

// Short silent files made with ffmpeg, tagged; call only before any thread of the test starts.
inline bool makeMedia(const QString& path, const QStringList& tags)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=44100:cl=mono"),
                          QStringLiteral("-t"), QStringLiteral("0.2")};
    for (const QString& tag : tags)
        arguments << QStringLiteral("-metadata") << tag;
    arguments << path;
    return TestSupport::runProgram(QStringLiteral("ffmpeg"), arguments) && QFileInfo(path).size() > 0;
}

// A library on its own database, shared, with an importer reading tags through TagLib.
class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        libraryFolder = home.musicFolder() + QStringLiteral("/Tolva");
        incoming = home.path() + QStringLiteral("/Incoming");
        QDir().mkpath(incoming);
        makeLibrary();
    }

    void makeLibrary(std::optional<Tolva::LibraryDatabase::Location> location = std::nullopt)
    {
        library = Tolva::Library::makeForTesting({}, location);
        access.hold(library);
        importer = Tolva::LocalFileImporter::make(library);
    }

    void TearDown() override
    {
        if (importer)
            importer->drain();
        importer.reset();
        settle();
        library.reset();
    }

    void settle()
    {
        if (!library)
            return;
        library->waitForQueuedWrites();
        library->updateOperations().drain();
        library->search().waitForPreparation();
        library->waitForQueuedWrites();
        // The hops back to the main queue run however loaded the machine; the glance after them stays for
        // what should not happen.
        EXPECT_TRUE(TestSupport::processMainQueueTurns());
        TestSupport::processEventsFor(std::chrono::milliseconds(20));
    }

    std::vector<QString> storedIDs() { return library->database()->lookups().allSongIDs(); }

    TestSupport::TemporaryHome home;
    QString libraryFolder;
    QString incoming;
    std::shared_ptr<Tolva::Library> library;
    LibraryTesting::InstalledLibraryAccess access;
    std::shared_ptr<Tolva::LocalFileImporter> importer;
};

} // namespace ImportTesting
