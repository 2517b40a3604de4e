// Importing what the library already holds, in the ways people do it, must leave exactly one row per
// file and leave in place every file that was already there.
#include "ImportTestSupport.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/ImportPaths.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <fileref.h>
#include <tag.h>

#include <QSet>

#include <functional>
#include <map>

#include <sys/stat.h>

using namespace Tolva;
using namespace ImportTesting;

namespace {

class ReimportTest;

struct ReimportCase {
    const char* name;
    // Fills the folders and imports, as the user did before.
    std::function<void(ReimportTest&)> before;
    // What is imported again.
    std::function<QStringList(const ReimportTest&)> paths;
};

void PrintTo(const ReimportCase& test, std::ostream* out)
{
    *out << test.name;
}

class ReimportTest : public ImportFixture, public ::testing::WithParamInterface<std::tuple<ReimportCase, bool>> {
public:
    // The fixture with its tags replaced; `note` keeps files of one name apart, at one size.
    void makeSong(const QString& path, const std::optional<QString>& title, const QString& note)
    {
        copyFixture(path);
        retag(path, title, note);
    }

    void retag(const QString& path, const std::optional<QString>& title, const QString& note)
    {
        TagLib::FileRef file(QFile::encodeName(path).constData());
        ASSERT_FALSE(file.isNull()) << path.toStdString();
        if (title)
            file.tag()->setTitle(TagLib::String(title->toStdString(), TagLib::String::UTF8));
        file.tag()->setComment(TagLib::String(note.toStdString(), TagLib::String::UTF8));
        ASSERT_TRUE(file.save()) << path.toStdString();
    }

    void importExpecting(const QStringList& paths, int added)
    {
        const LocalFileImporter::Summary summary = importer->importNow(paths);
        ASSERT_FALSE(summary.failure) << summary.failure->toStdString();
        ASSERT_EQ(summary.added, added);
        settle();
    }

    static void setOrganising(bool organise)
    {
        VeskKitCore::Defaults::setBool(organise, VeskKitCore::Defaults::Key(QString::fromLatin1(LocalFileImporter::organizeKey)));
    }
    bool organising() const { return std::get<1>(GetParam()); }

    // The user's albums: in the music folder beside the library folder, or elsewhere.
    QString albums() const { return home.musicFolder() + QStringLiteral("/Albums"); }
    QString elsewhere() const { return incoming; }
    QString music() const { return home.musicFolder(); }
    QString library() const { return libraryFolder; }

    // Every audio file the library folder holds (as the library walks it), by its name there, with the
    // inode it has.
    std::map<std::string, ino_t> libraryFiles() const
    {
        std::map<std::string, ino_t> files;
        for (const QString& path : AudioFiles::audioFilesInLibraryFolder(libraryFolder).files) {
            if (ImportPaths::isStagingPath(libraryFolder, path))
                continue;
            struct stat status {};
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
            files.emplace(ImportPaths::relativePath(libraryFolder, path).toStdString(), status.st_ino);
        }
        return files;
    }
};

// Two songs of one album in `folder`, imported.
void importAlbumIn(ReimportTest& test, const QString& folder)
{
    test.makeSong(folder + QStringLiteral("/Album/01 First.flac"), QStringLiteral("First"), QStringLiteral("one"));
    test.makeSong(folder + QStringLiteral("/Album/02 Second.flac"), QStringLiteral("Second"), QStringLiteral("two"));
    test.importExpecting({folder}, 2);
}

const std::vector<ReimportCase>& reimportCases()
{
    static const std::vector<ReimportCase> cases{
        {"SameFolderTwice", [](ReimportTest& test) { importAlbumIn(test, test.albums()); },
         [](const ReimportTest& test) { return QStringList{test.albums()}; }},
        // A CD rip in every folder: one name, other songs, one size.
        {"SameNamesInTwoFolders",
         [](ReimportTest& test) {
             test.makeSong(test.albums() + QStringLiteral("/Album A/01 Intro.flac"), std::nullopt, QStringLiteral("aaaa"));
             test.makeSong(test.albums() + QStringLiteral("/Album B/01 Intro.flac"), std::nullopt, QStringLiteral("bbbb"));
             test.makeSong(test.albums() + QStringLiteral("/Album C/01 Intro.flac"), std::nullopt, QStringLiteral("cccc"));
             ASSERT_EQ(QFileInfo(test.albums() + QStringLiteral("/Album A/01 Intro.flac")).size(),
                       QFileInfo(test.albums() + QStringLiteral("/Album C/01 Intro.flac")).size());
             test.importExpecting({test.albums()}, 3);
         },
         [](const ReimportTest& test) { return QStringList{test.albums() + QStringLiteral("/Album C"), test.albums()}; }},
        {"TheLibraryFolder", [](ReimportTest& test) { importAlbumIn(test, test.albums()); },
         [](const ReimportTest& test) { return QStringList{test.library()}; }},
        // The music folder holds the library folder and the originals.
        {"TheLibraryFoldersParent", [](ReimportTest& test) { importAlbumIn(test, test.albums()); },
         [](const ReimportTest& test) { return QStringList{test.music()}; }},
        // Its tags now name another place in the layout.
        {"ALibraryFileEditedThenImported",
         [](ReimportTest& test) {
             importAlbumIn(test, test.elsewhere());
             const std::map<std::string, ino_t> files = test.libraryFiles();
             ASSERT_FALSE(files.empty());
             test.retag(test.library() + u'/' + QString::fromStdString(files.begin()->first), QStringLiteral("Renamed"),
                        QStringLiteral("edited"));
         },
         [](const ReimportTest& test) { return QStringList{test.music()}; }},
        // Files stored in the other layout are where the user keeps them now.
        {"OrganisingSwitchedSinceTheImport",
         [](ReimportTest& test) {
             ReimportTest::setOrganising(!test.organising());
             importAlbumIn(test, test.elsewhere());
             ReimportTest::setOrganising(test.organising());
         },
         [](const ReimportTest& test) { return QStringList{test.music()}; }},
    };
    return cases;
}

} // namespace

TEST_P(ReimportTest, ImportingAgainAddsNothingAndMovesNothing)
{
    const ReimportCase& test = std::get<0>(GetParam());
    setOrganising(organising());
    test.before(*this);
    if (HasFatalFailure())
        return;
    const std::map<std::string, ino_t> before = libraryFiles();
    const int rows = static_cast<int>(storedIDs().size());

    const LocalFileImporter::Summary again = importer->importNow(test.paths(*this));
    settle();
    EXPECT_FALSE(again.failure);
    EXPECT_EQ(again.added, 0);

    // Nothing that was in place moved (or was replaced), and nothing was stored beside it.
    EXPECT_EQ(libraryFiles(), before);
    const std::vector<QString> ids = storedIDs();
    EXPECT_EQ(static_cast<int>(ids.size()), rows);
    // Every row names a file, and every file is named by one row.
    for (const QString& id : ids)
        EXPECT_TRUE(QFileInfo(libraryFolder + u'/' + id).isFile()) << id.toStdString();
    QSet<QString> named(ids.begin(), ids.end());
    EXPECT_EQ(static_cast<std::size_t>(named.size()), ids.size());
    QSet<QString> present;
    for (const auto& [name, inode] : libraryFiles())
        present.insert(QString::fromStdString(name));
    EXPECT_EQ(named, present) << QStringList(named.values()).join(u'|').toStdString() << " / "
                              << QStringList(present.values()).join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReimportTest, ::testing::Combine(::testing::ValuesIn(reimportCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ReimportTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Organised" : "Flat");
                         });
