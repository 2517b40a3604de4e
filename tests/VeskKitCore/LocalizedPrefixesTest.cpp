// Leading articles of the current language are skipped in sorting, alike from many threads.
#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace VeskKitCore;

namespace {

// Checks how leading articles are chosen by language, stripped from texts and left out of sorting,
// and that the comparison gives one order on all threads. The language override is shared by the
// whole process, so the fixture clears it after each test. Named is a minimal Sortable that
// collates by its sort key, which lets the sorting test see article stripping and comparison work
// together.
class LocalizedPrefixesTest : public ::testing::Test {
protected:
    void TearDown() override { LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt); }
};

// Returns the full name for sorting and takes the key for collation from sortKey(), so the article
// is dropped in the base class and not here.
struct Named final : Sortable {
    explicit Named(QString name) : name(std::move(name)) {}
    QString sortName() const override { return name; }
    QString stringForCollation() const override { return sortKey(); }
    QString name;
};

} // namespace

TEST_F(LocalizedPrefixesTest, ListsHoldTheArticlesInOrder)
{
    // Every entry ends with a blank, so only whole words match: Theatre keeps its start.
    // Capitalised and lower-case forms are separate entries, as matching is by exact case.
    EXPECT_EQ(LocalizedPrefixes::english(), (QStringList{"The ", "the ", "An ", "an ", "A ", "a "}));
    const QStringList spanish = LocalizedPrefixes::spanish();
    ASSERT_EQ(spanish.size(), 14);
    EXPECT_EQ(spanish.mid(0, 8), (QStringList{"El ", "el ", "La ", "la ", "Los ", "los ", "Las ", "las "}));
    // The Spanish list goes on with the English articles, 8 + 6 = 14, so English names are
    // stripped in a Spanish setting too.
    EXPECT_EQ(spanish.mid(8), LocalizedPrefixes::english());
    // Comparing addresses shows that the region is ignored and that the shared list itself is
    // returned, not a copy.
    EXPECT_EQ(&LocalizedPrefixes::forLanguageCode(QStringLiteral("en_GB")), &LocalizedPrefixes::english());
    EXPECT_EQ(&LocalizedPrefixes::forLanguageCode(QStringLiteral("es")), &LocalizedPrefixes::spanish());
    EXPECT_TRUE(LocalizedPrefixes::forLanguageCode(QStringLiteral("fr")).isEmpty());
    EXPECT_TRUE(LocalizedPrefixes::forLanguageCode(QString()).isEmpty());
}

TEST_F(LocalizedPrefixesTest, StripsTheFirstMatchingArticleOfTheCurrentLanguage)
{
    // At most one article goes, together with its single blank: "the the" leaves "the", and a
    // second blank stays. A text that is only an article becomes empty, and a blank in front
    // prevents any match.
    const struct {
        const char* language;
        QString text;
        QString stripped;
    } cases[] = {
        {"en", "The Beatles", "Beatles"},
        {"en", "the the", "the"},
        {"en", "Theatre", "Theatre"},
        {"en", "A Day", "Day"},
        {"en", "An Album", "Album"},
        {"en", "The ", ""},
        {"en", "THE Band", "THE Band"},
        {"en", " The Band", " The Band"},
        {"en", "The  Two Blanks", " Two Blanks"},
        {"en", "Los Lobos", "Los Lobos"},
        {"es", "Los Lobos", "Lobos"},
        {"es", "Las Ketchup", "Ketchup"},
        {"es", "Laura", "Laura"},
        {"es", "Elvis", "Elvis"},
        {"es", "The Doors", "Doors"},
        {"es", "El ", ""},
        {"fr", "The Beatles", "The Beatles"},
        {"fr", "Les Rita Mitsouko", "Les Rita Mitsouko"},
    };
    for (const auto& c : cases) {
        LocalizedPrefixes::setLanguageCodeForTesting(QString::fromLatin1(c.language));
        EXPECT_EQ(LocalizedPrefixes::strippingPrefix(c.text), c.stripped) << c.language << ": " << c.text.toStdString();
        QString inPlace = c.text;
        // The in-place form has to agree with the copying one on every case, including texts that
        // stay unchanged.
        LocalizedPrefixes::stripPrefix(inPlace);
        EXPECT_EQ(inPlace, c.stripped) << c.language << ": " << c.text.toStdString();
    }
}

TEST_F(LocalizedPrefixesTest, ComparisonIgnoresCaseButNotAccents)
{
    EXPECT_EQ(LocalizedPrefixes::localizedCaseInsensitiveCompare(QStringLiteral("abba"), QStringLiteral("ABBA")), 0);
    EXPECT_LT(LocalizedPrefixes::localizedCaseInsensitiveCompare(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_GT(LocalizedPrefixes::localizedCaseInsensitiveCompare(QStringLiteral("Zebra"), QStringLiteral("apple")), 0);
    // Equal apart from accents still counts as different, so such names keep a fixed order instead
    // of tying.
    EXPECT_NE(LocalizedPrefixes::localizedCaseInsensitiveCompare(QStringLiteral("resume"), QStringLiteral("résumé")), 0);
    EXPECT_LT(LocalizedPrefixes::localizedCaseInsensitiveCompare(QStringLiteral("étoile"), QStringLiteral("zebra")), 0)
        << "accented letters sort with their base letter, not after z";
}

TEST_F(LocalizedPrefixesTest, SortedOrdersBySortKeyWithoutArticles)
{
    LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
    std::vector<std::shared_ptr<Named>> values;
    // The keys are Cure, abba, Tribe Called Quest, "Beatles, The" and Beach Boys. Only a leading
    // article is dropped, and Beach comes before Beatles because c sorts before t.
    for (const char* name : {"The Cure", "abba", "A Tribe Called Quest", "Beatles, The", "the Beach Boys"})
        values.push_back(std::make_shared<Named>(QString::fromLatin1(name)));
    QStringList order;
    // Collects the full names, which shows that sorting by key leaves the values themselves
    // unchanged.
    for (const auto& value : LocalizedPrefixes::sorted(values))
        order.append(value->name);
    EXPECT_EQ(order, (QStringList{"abba", "the Beach Boys", "Beatles, The", "The Cure", "A Tribe Called Quest"}));
}

TEST_F(LocalizedPrefixesTest, ComparisonFromManyThreadsAgrees)
{
    const QStringList words{"delta", "Alpha", "charlie", "Bravo", "écho", "echo", "Foxtrot"};
    auto ordered = [&] {
        QStringList copy = words;
        std::sort(copy.begin(), copy.end(), [](const QString& a, const QString& b) {
            return LocalizedPrefixes::localizedCaseInsensitiveCompare(a, b) < 0;
        });
        return copy;
    };
    // Taken on the main thread before the others start, as the order they all have to reproduce.
    const QStringList expected = ordered();
    // Sized before any thread starts and never resized after, so the references stay valid, and
    // each thread writes only its own element.
    std::vector<QStringList> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result, &ordered] {
            // Many rounds make it likely that the threads really compare at the same time; the
            // last round's order is kept.
            for (int round = 0; round < 200; ++round)
                result = ordered();
        });
    // All threads must be joined before the results are read, and before the lambda they refer to
    // goes out of scope.
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}
