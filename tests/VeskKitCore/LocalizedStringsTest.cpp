// Texts are looked up in the user's language, then English, then shown as their key; broken tables harm nothing.
#include "VeskKitCore/Text/LocalizedStrings.h"

#include "Support/EndWhileWorking.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace VeskKitCore;

namespace {

// Checks text lookup from the linked JSON tables, or from a temporary folder of small ones, and
// counted texts with their plural forms and digit grouping. A test that needs its own tables
// writes them, points the lookup at the folder and sets the language, in that order, because a
// table is kept once it has been read. Folder and language are settings of the whole process,
// which the fixture resets after each test. Two tests look texts up from worker threads, one of
// them while the process is ending.
const QStringList stringTableNames{"Localizable", "Library", "Multipeer", "PlayerView", "Settings",
                             "Import",      "Metadata", "Playlist", "About"};

class LocalizedStringsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The folder is reset before the fixture's temporary directory is deleted, so no later
        // test is pointed at a missing path.
        LocalizedStrings::setTableFolderForTesting(std::nullopt);
        LocalizedStrings::setLanguageForTesting(std::nullopt);
    }

    // Writes folder/language/table.json. A failed open is reported and ends this helper only, not
    // the test that called it. The file is flushed and closed when it goes out of scope.
    void writeTable(const QString& language, const QString& table, const QByteArray& json)
    {
        QDir(folder.path()).mkpath(language);
        QFile file(folder.filePath(language + QLatin1Char('/') + table + QStringLiteral(".json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(LocalizedStringsTest, EveryEnglishTableIsLinkedIntoTheProgramAndParses)
{
    for (const QString& table : stringTableNames) {
        // Reads the resource directly instead of through localizedString, whose fallback to the
        // key would blur the difference between a missing table and a missing text.
        QFile file(LocalizedStrings::resourceFolder + QStringLiteral("/en/") + table + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << table.toStdString() << " is not in the resources";
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        ASSERT_TRUE(document.isObject()) << table.toStdString();
        EXPECT_FALSE(document.object().isEmpty()) << table.toStdString();
        // One empty or non-text value fails the table, since it would show as a blank or as a bare
        // key.
        for (const QJsonValue& value : document.object())
            EXPECT_TRUE(value.isString() && !value.toString().isEmpty()) << table.toStdString();
    }
}

TEST_F(LocalizedStringsTest, LooksUpTheUserLanguageThenEnglishThenShowsTheKey)
{
    LocalizedStrings::setLanguageForTesting(QStringLiteral("es_ES"));
    EXPECT_EQ(localizedString(QStringLiteral("Cancel"), QStringLiteral("Localizable")), QStringLiteral("Cancelar"));
    EXPECT_EQ(localizedString(QStringLiteral("Allow")), QStringLiteral("Allow")) << "missing in Spanish: English";
    EXPECT_EQ(localizedString(QStringLiteral("Alert.ConfirmDelete.Title"), QStringLiteral("Library")),
              QStringLiteral("Delete %1?"))
        << "a table Spanish lacks entirely: English";
    // A key found in no language is shown between asterisks, which makes it stand out on screen.
    // An unknown table ends the same way.
    EXPECT_EQ(localizedString(QStringLiteral("No.Such.Key"), QStringLiteral("Library")), QStringLiteral("**No.Such.Key**"));
    EXPECT_EQ(localizedString(QStringLiteral("Cancel"), QStringLiteral("NoSuchTable")), QStringLiteral("**Cancel**"));

    LocalizedStrings::setLanguageForTesting(QStringLiteral("en_US"));
    EXPECT_EQ(localizedString(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
    // The C locale names no language, so the English table has to answer.
    LocalizedStrings::setLanguageForTesting(QStringLiteral("C"));
    EXPECT_EQ(localizedString(QStringLiteral("Got it")), QStringLiteral("Got it"));
}

TEST_F(LocalizedStringsTest, RegionalTableComesBeforeTheLanguageTable)
{
    // The three tables overlap on purpose: OK is in all of them, Done in two and Only.English in
    // one, so each lookup below stops at a different step.
    writeTable("es", "Localizable", R"({"Done": "Hecho", "OK": "Aceptar"})");
    writeTable("es_MX", "Localizable", R"({"OK": "Okey"})");
    writeTable("en", "Localizable", R"({"Done": "Done", "OK": "OK", "Only.English": "English"})");
    LocalizedStrings::setTableFolderForTesting(folder.path());
    LocalizedStrings::setLanguageForTesting(QStringLiteral("es_MX"));

    // The regional name comes first, then the bare language. English is not in this list, so it is
    // a separate last step of the lookup.
    EXPECT_EQ(LocalizedStrings::userLanguages(), (QStringList{"es_MX", "es"}));
    EXPECT_EQ(localizedString(QStringLiteral("OK")), QStringLiteral("Okey"));
    EXPECT_EQ(localizedString(QStringLiteral("Done")), QStringLiteral("Hecho"));
    EXPECT_EQ(localizedString(QStringLiteral("Only.English")), QStringLiteral("English"));
}

TEST_F(LocalizedStringsTest, ABrokenTableReadsAsEmptyAndEnglishStillAnswers)
{
    writeTable("es", "Localizable", "{ not json");
    // The table itself parses, but Number holds a JSON number, so that key counts as missing while
    // OK beside it still works.
    writeTable("en", "Localizable", R"({"OK": "OK", "Number": 5})");
    LocalizedStrings::setTableFolderForTesting(folder.path());
    LocalizedStrings::setLanguageForTesting(QStringLiteral("es"));
    EXPECT_EQ(localizedString(QStringLiteral("OK")), QStringLiteral("OK"));
    EXPECT_EQ(localizedString(QStringLiteral("Number")), QStringLiteral("**Number**")) << "only texts count";
}

TEST_F(LocalizedStringsTest, TablesAreReadOnceAndLookupsFromManyThreadsAgree)
{
    writeTable("en", "Localizable", R"({"OK": "OK"})");
    LocalizedStrings::setTableFolderForTesting(folder.path());
    LocalizedStrings::setLanguageForTesting(QStringLiteral("en"));
    // One counter for each thread, so no two threads write the same element. The vector keeps its
    // size while they run.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int& count : wrong)
        threads.emplace_back([&count] {
            for (int round = 0; round < 500; ++round) {
                // The comparison yields 0 or 1, so the counter ends as the number of wrong
                // answers. Failures are gathered here and checked on the main thread after the
                // join.
                count += localizedString(QStringLiteral("OK")) != QStringLiteral("OK");
                // Counted texts run alongside the table lookups, so both paths are used by several
                // threads at once.
                count += localizedCount("Counts", "%Ln song(s)", 2) != QStringLiteral("2 songs");
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));

    // The file changes on disk after it was read, and the lookup below must not notice.
    writeTable("en", "Localizable", R"({"OK": "Changed"})");
    EXPECT_EQ(localizedString(QStringLiteral("OK")), QStringLiteral("OK")) << "the parsed table is kept";
}

TEST_F(LocalizedStringsTest, CountsTakeTheLanguagesPluralFormAndTheLocalesGrouping)
{
    // The language chooses the wording and plural form, the locale the digit grouping: 1,234 in
    // en_US but 12.345 in es_ES. German shows the fallback, with an English text.
    const struct {
        const char* language;
        long long count;
        const char* text;
    } cases[] = {
        {"en_US", 1, "1 song"},
        {"en_US", 2, "2 songs"},
        {"en_US", 1234, "1,234 songs"},
        {"en_US", 1'000'001, "1,000,001 songs"},
        {"en_US", 1'000'000'000'001LL, "1,000,000,000,001 songs"}, // past what a catalogue counts
        {"es_ES", 1, "1 canción"},
        {"es_ES", 21, "21 canciones"},
        {"es_ES", 12345, "12.345 canciones"},
        {"es_MX", 2, "2 canciones"},
        {"de_DE", 2, "2 songs"}, // no German catalogue: English
    };
    for (const auto& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        SCOPED_TRACE(c.language);
        LocalizedStrings::setLanguageForTesting(language);
        // Grouping follows Qt's default locale and not the language override, so both are set for
        // each case.
        QLocale::setDefault(QLocale(language));
        EXPECT_EQ(localizedCount("Counts", "%Ln song(s)", c.count), QString::fromUtf8(c.text));
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Language and default locale differ from here on, and the Spanish text is found all the same.
    LocalizedStrings::setLanguageForTesting(QStringLiteral("es"));
    EXPECT_EQ(localizedCount("Counts", "%Ln folder(s)", 1), QStringLiteral("1 carpeta"));
    // A text in no catalogue is returned as it stands with the number filled in. It uses %n
    // without the L, so 1500 gets no grouping even in the US locale.
    EXPECT_EQ(localizedCount("Counts", "%n item(s) not in any catalogue", 1500), QStringLiteral("1500 item(s) not in any catalogue"));
    // The default locale belongs to the whole process and the fixture does not reset it.
    QLocale::setDefault(QLocale::system());
}

// A worker may still look texts up while the process ends (a queue's task at quit): the tables stay for
// as long as any thread runs, so the end of the process frees nothing under it.
TEST(LocalizedStringsEndTest, AWorkerLookingUpWhileTheProcessEndsReadsNothingFreed)
{
    // In this style the child process runs the test program afresh up to this statement, instead
    // of forking from a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The work runs in the child, which must end with exit code 0; a crash while the worker is
    // still reading would end it by a signal and fail the test.
    EXPECT_EXIT(TestSupport::endWhileAWorkerRepeats(
                    [] { return !localizedString(QStringLiteral("Cancel"), QStringLiteral("Localizable")).isEmpty(); }),
                ::testing::ExitedWithCode(0), "");
}
