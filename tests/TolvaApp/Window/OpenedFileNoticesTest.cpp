// What the user opened, imported or organised that could not be done, made to fail for real, reaches the window's banners.
#include "TolvaCore/Foundation/LibraryFolderPresence.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Shell/CommandLineOpen.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include "../../TolvaCore/Import/ImportTestSupport.h"
#include "BannerWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Tolva;
using TestSupport::processEventsUntil;

QString text(const char* key, const char* table = "Localizable")
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

class OpenedFileNoticesTest : public ImportTesting::ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // The folder's absence is told once per process until it is seen again: each test starts seen.
        LibraryFolderPresence::note(libraryFolder, true);
        shown.window.show();
        settle();
    }

    QStringList banners() const { return shown.banners(); }
    bool bannerStartingWith(const QString& start) const
    {
        const QStringList lines = banners();
        return std::any_of(lines.begin(), lines.end(), [&start](const QString& banner) { return banner.startsWith(start); });
    }
    bool waitForBanner(const QString& start)
    {
        return processEventsUntil([&] { return bannerStartingWith(start); }, std::chrono::seconds(30));
    }

    TolvaAppTesting::BannerWindow shown;
};

// An import made the library folder; once the folder is gone (a disk unplugged) the next import names it.
TEST_F(OpenedFileNoticesTest, AnImportIntoALibraryFolderThatWentNamesTheFolder)
{
    ImportTesting::copyFixture(incoming + QStringLiteral("/first.flac"));
    ASSERT_EQ(importer->importNow({incoming + QStringLiteral("/first.flac")}).added, 1);
    settle();
    ASSERT_TRUE(banners().isEmpty()) << banners().join(u'\n').toStdString();
    const QString folder = ImportPaths::libraryFolder().value_or(libraryFolder);
    ASSERT_TRUE(QDir(folder).removeRecursively());

    ImportTesting::copyFixture(incoming + QStringLiteral("/second.flac"));
    EXPECT_EQ(importer->importNow({incoming + QStringLiteral("/second.flac")}).added, 0);
    ASSERT_TRUE(waitForBanner(text("Notices.LibraryFolderUnavailable").arg(folder))) << banners().join(u'\n').toStdString();
    EXPECT_TRUE(bannerStartingWith(text("Import.Incomplete.Stopped", "Import"))) << "the import says it stopped";
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a folder that went is not made again";
}

// Organising moves files into Artists/…; a file that cannot be moved there stays, and the user hears which.
TEST_F(OpenedFileNoticesTest, OrganisingThatLeavesFilesBehindNamesThem)
{
    ImportTesting::copyFixture(libraryFolder + QStringLiteral("/Loose/straggler.flac"));
    ImportTesting::writeBytes(libraryFolder + QStringLiteral("/Artists"), "a file where the layout's folder goes");
    bool organised = false;
    importer->organizeLibraryFolder([&organised](const LocalFileImporter::OrganizeResult& result) {
        organised = true;
        EXPECT_EQ(result.failed, 1);
    });
    ASSERT_TRUE(processEventsUntil([&] { return organised; }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitForBanner(text("Import.Organize.Incomplete", "Import"))) << banners().join(u'\n').toStdString();
    EXPECT_EQ(banners().size(), 1);
    EXPECT_TRUE(banners().front().contains(QStringLiteral("straggler.flac"))) << banners().front().toStdString();
    EXPECT_TRUE(QFileInfo(libraryFolder + QStringLiteral("/Loose/straggler.flac")).isFile());
}

// Opened from a file manager, the command line or a drop: what cannot be opened is told, not only logged.
TEST_F(OpenedFileNoticesTest, WhatCannotBeOpenedIsTold)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QString banner;
    } cases[] = {
        {"undecodable.m3u", QByteArray("a\x81.mp3\n"), text("Notices.PlaylistFileUnreadable")},
        {"notes.txt", QByteArray("not music"), text("Notices.OpenRefused").arg(incoming + QStringLiteral("/notes.txt"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.window.noticeStack()->dismissAll();
        const QString path = incoming + u'/' + QString::fromLatin1(c.name);
        ImportTesting::writeBytes(path, c.bytes);
        CommandLineOpen::open(CommandLineOpen::classify({path}), importer, library);
        ASSERT_TRUE(waitForBanner(c.banner)) << banners().join(u'\n').toStdString();
        EXPECT_EQ(banners().size(), 1);
        EXPECT_TRUE(banners().front().contains(path)) << "the banner names the file: " << banners().front().toStdString();
    }
}

} // namespace
