// The settings tree shows the rows each situation calls for, and reaches every setting that is not internal.
#include "TolvaCore/Shell/PreferenceResolver.h"
#include "TolvaCore/Shell/SettingsTree.h"

#include "Support/TemporaryHome.h"

#include "TolvaModel/Defaults/DefaultsKeyCatalogue.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <set>

namespace SettingsTreeTesting {

using namespace Tolva;
using Kind = PreferenceNode::Kind;
using VeskKitCore::Defaults;

// Builds the settings tree for made-up environments, resolves it and compares what the result
// offers with what the situation calls for. A Situation becomes an environment through
// environmentFor; visible writes its switches to Defaults, then builds, resolves and flattens the
// tree into a set of strings the table and catalogue tests look things up in. Since Defaults
// outlives a single call, the tests that build a tree hold a TemporaryHome before they do so. The
// later tests reach rows by position or title instead, and call their callbacks to see which
// environment functions run.
struct Situation {
    bool desktop = true;
    bool compact = false;
    int level = 5;
    bool dark = false;
    bool plugin = false;
    bool watch = false;
    // Boolean defaults written before the tree is built. A key left out is not reset, so it keeps
    // the value an earlier situation in the same home gave it.
    std::vector<std::pair<const char*, bool>> switches;
};

// The callbacks hold their own copy of the situation, so a caller may pass a temporary, as the
// updater test does, and still call them later.
std::shared_ptr<SettingsEnvironment> environmentFor(const Situation& situation)
{
    auto environment = std::make_shared<SettingsEnvironment>();
    environment->isDesktop = [situation] { return situation.desktop; };
    environment->isCompactWidth = [situation] { return situation.compact; };
    environment->featureLevel = [situation] { return situation.level; };
    environment->themeIsDark = [situation] { return situation.dark; };
    environment->hasChosenFolder = [] { return true; };
    environment->folderSources = [] {
        // The ids F1, P1 and S1 in these answers are the ones the table looks for, so renaming one
        // here means renaming it there too.
        return std::vector<SettingsEnvironment::FolderSource>{{QStringLiteral("F1"), QStringLiteral("Shared"), std::nullopt}};
    };
    environment->pairedPeers = [] {
        return std::vector<SettingsEnvironment::Peer>{{QStringLiteral("P1"), QStringLiteral("Desk"), QStringLiteral("MacBook Pro")}};
    };
    environment->subscriptions = [] { return std::vector<SettingsEnvironment::Subscription>{{QStringLiteral("S1"), QStringLiteral("Den")}}; };
    // Reports a failed sign-in at once; the Last.fm test brings its own environment with a flow
    // that succeeds.
    environment->lastFmSignIn = [](const std::function<void(bool)>& done) { done(false); };
    // The watch and updates callbacks are assigned only on request, so a situation without them
    // tests how the tree copes with the members as the environment leaves them.
    if (situation.watch)
        environment->watch = [] { return std::optional<SettingsEnvironment::Watch>(SettingsEnvironment::Watch{true, true, {}}); };
    // The updater test expects "9.9" to come back as the value of a row.
    if (situation.plugin)
        environment->updates = [] { return std::optional<SettingsEnvironment::Updates>(SettingsEnvironment::Updates{QDateTime::currentDateTime(), true, QStringLiteral("9.9")}); };
    return environment;
}

// What a resolved tree offers: the keys of its rows, "screen:N" for the screens its rows open and
// what they open them for, the ids of device rows and the titles of enabled action rows.
void collect(const PreferenceTree& nodes, std::set<QString>& out)
{
    // A node may add several strings, and its children are visited whatever its kind, so a row
    // nested at any depth counts as offered. The set drops repeats: it tells that something is
    // there, not how often.
    for (const PreferenceNodePtr& node : nodes) {
        if (!node->key.isEmpty())
            out.insert(node->key);
        if (!node->optionKey.isEmpty())
            out.insert(node->optionKey);
        // The prefix keeps a screen's number from being mistaken for a key.
        if (node->kind == Kind::screen)
            out.insert(QStringLiteral("screen:%1").arg(int(node->screen)));
        if (!node->screenArgument.isEmpty())
            out.insert(node->screenArgument);
        if (node->kind == Kind::syncedPeer)
            out.insert(node->peerId);
        // A disabled action adds no title, so a missing title means that the row is either gone or
        // cannot be pressed.
        if (node->kind == Kind::action && node->enabled)
            out.insert(node->title);
        collect(node->children, out);
    }
}

// The switches must be written first, because the rows shown depend on them: "Enable Multipeer",
// for one, decides whether P1 is offered. They stay written after the return.
std::set<QString> visible(const Situation& situation)
{
    for (const auto& [key, on] : situation.switches)
        Defaults::setBool(on, Defaults::Key(QString::fromLatin1(key)));
    std::set<QString> out;
    collect(PreferenceResolver::resolve(SettingsTree::build(environmentFor(situation))), out);
    return out;
}

// One table row. Both lists hold strings in the form token understands; an empty list checks
// nothing.
struct Case {
    const char* name;
    Situation situation;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

class SettingsTreeResolution : public ::testing::TestWithParam<Case> {
protected:
    // googletest makes a new fixture for each case, so each one gets a home of its own.
    TestSupport::TemporaryHome home;
};

const QString sectionOrderScreen = QStringLiteral("screen:%1").arg(int(PreferenceNode::Screen::sectionOrder));

// Keys a screen's rows edit only through that screen count as reached through it.
void addScreenKeys(std::set<QString>& shown)
{
    // Only screens already collected add their keys, so this has to run after collect. A screen
    // that no row opens leaves its keys out, and they then count as unreachable.
    for (auto screen : {PreferenceNode::Screen::sectionOrder, PreferenceNode::Screen::watchSync})
        if (shown.count(QStringLiteral("screen:%1").arg(int(screen))))
            for (const QString& key : SettingsTree::keysEditedBy(screen))
                shown.insert(key);
}

// "@Table/Key" stands for an action row's title, the text of Key in Table.
QString token(const char* written)
{
    const QString text = QString::fromUtf8(written);
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    // For "@Settings/Settings.NukeArtworkCache" the slash is at 9: the key is what follows it, and
    // the table is the 8 characters from position 1, "Settings". Text starting with "@" must
    // therefore contain a slash.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return VeskKitCore::localizedString(text.mid(slash + 1), text.mid(1, slash - 1));
}

TEST_P(SettingsTreeResolution, ShowsTheRowsTheSituationCallsFor)
{
    // A failure prints the entry as written in the table, not the localized title it was turned
    // into.
    std::set<QString> shown = visible(GetParam().situation);
    addScreenKeys(shown);
    for (const char* key : GetParam().present)
        EXPECT_TRUE(shown.count(token(key))) << key;
    for (const char* key : GetParam().absent)
        EXPECT_FALSE(shown.count(token(key))) << key;
}

// Fields a case does not name keep their defaults: desktop, wide, level 5, light. Neighbouring
// cases differ to show what a row hangs on: with "Enable Multipeer" on, P1 and S1 appear at level
// 5 but not at 4, while F1 appears at 4 but not at 2. The last argument names each case, and
// googletest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsTreeResolution,
    ::testing::Values(
        Case{"desktopFollowingTheSystem", {.plugin = true, .switches = {{"Follows system theme", true}, {"helloEnabled", true}}},
             {"Tint color", "Tint color preference", "Follows system theme", "preferredLightTheme", "startOnHello", "F1",
              "macUpdateChannel", "Play albums on repeat"},
             {"Dark mode", "preferredDarkTheme", "compactPlayerLikeButton", "compactPlayerGravity", "Enable Multipeer-P1", "P1", "S1"}},
        Case{"darkWithoutFollowing", {.dark = true, .switches = {{"Follows system theme", false}, {"Sticky repeat", true}, {"helloEnabled", false}}},
             {"Dark mode", "preferredDarkTheme"},
             {"preferredLightTheme", "Play albums on repeat", "startOnHello"}},
        Case{"compactPhone", {.desktop = false, .compact = true},
             {"compactPlayerLikeButton", "compactPlayerGravity", "@Settings/Settings.NukeArtworkCache", "@Import/Import.Folder.ResetToDefault"},
             {}},
        Case{"nearbyAtLevelFive", {.watch = true, .switches = {{"Enable Multipeer", true}}},
             {"P1", "S1", "fileServerEnabled", "watchSyncSelection"},
             {}},
        Case{"nearbyAtLevelFour", {.level = 4, .switches = {{"Enable Multipeer", true}}},
             {"F1", "syncLikesAndSettings"},
             {"P1", "S1"}},
        Case{"levelTwo", {.level = 2}, {"Enable Multipeer"}, {"F1", "syncLikesAndSettings"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsTreeCatalogue, EveryCatalogueKeyIsReachableOrListedAsInternal)
{
    TestSupport::TemporaryHome home;
    std::set<QString> reachable;
    // No single situation shows every row, so the keys of two are joined. The second sets no
    // switches and runs in the same home, so it still sees those of the first: "Follows system
    // theme" off and "helloEnabled" on.
    for (const Situation& situation :
         {Situation{.switches = {{"Follows system theme", false}, {"helloEnabled", true}, {"Enable Multipeer", true}}},
          Situation{.desktop = false, .compact = true, .dark = true, .plugin = true, .watch = true}}) {
        std::set<QString> shown = visible(situation);
        reachable.insert(shown.begin(), shown.end());
    }
    addScreenKeys(reachable);
    // Stops here if no row opens the section order screen; otherwise addScreenKeys would have
    // added nothing for it and its keys would fail one by one below.
    ASSERT_TRUE(reachable.count(sectionOrderScreen));
    const QStringList& internal = SettingsTree::internalKeys();
    for (const auto& entry : DefaultsKeyCatalogue::entries()) {
        const QString key = entry.key.rawValue;
        const bool listed = internal.contains(key);
        // The two flags must differ: a key has a row or is listed as internal, never both and
        // never neither. A key newly added to the catalogue fails here until one of the two holds.
        EXPECT_NE(reachable.count(key) > 0, listed) << qPrintable(key) << (listed ? " is listed as internal but has a row" : " has no row");
    }
}

TEST(SettingsTreeCatalogue, DeviceTypesPickTheirSymbolsInOrder)
{
    // "Mac Studio", "Mac mini" and "Mac Pro" also begin with "Mac", which alone gives
    // "desktopcomputer", so the longer names have to win over the short one. Empty and unknown
    // types share the question mark.
    const std::pair<const char*, const char*> table[] = {
        {"iPhone 15", "iphone"}, {"MacBook Pro", "macbook"}, {"Mac Studio", "macstudio"}, {"iMac", "desktopcomputer"},
        {"Mac mini", "macmini"}, {"Mac Pro", "macpro.gen3"}, {"Mac", "desktopcomputer"}, {"", "questionmark.circle"},
        {"Linux laptop", "questionmark.circle"},
    };
    for (const auto& [type, symbol] : table)
        EXPECT_EQ(SettingsTree::symbolNameForDeviceType(QString::fromUtf8(type)), QString::fromLatin1(symbol)) << type;
}

TEST(SettingsTreeUpdates, WithoutAnUpdaterThereIsNoUpdateSectionAndWithOneItsRowsCheckOnRequest)
{
    TestSupport::TemporaryHome home;
    int checks = 0;
    for (bool plugin : {false, true}) {
        auto environment = environmentFor(Situation{.plugin = plugin});
        // The counter is captured by reference and declared outside the loop, so it outlives each
        // environment.
        environment->checkForUpdates = [&checks] { ++checks; };
        const PreferenceTree resolved = PreferenceResolver::resolve(SettingsTree::build(environment));
        // The update section is expected as the last child of the second top-level node. Without
        // an updater another section takes that place, which is why the first pass only checks
        // that the symbol differs.
        const PreferenceNodePtr update = resolved[1]->children.back();
        if (!plugin) {
            EXPECT_NE(update->symbolName, QStringLiteral("arrow.down.circle"));
            continue;
        }
        // Asserted rather than expected, since the fixed row positions below make sense only
        // inside the update section.
        ASSERT_EQ(update->symbolName, QStringLiteral("arrow.down.circle"));
        const auto& rows = update->children[0]->children;
        const PreferenceNodePtr pair = rows[3];
        ASSERT_EQ(pair->kind, Kind::actionPair);
        EXPECT_TRUE(pair->children[1]->enabled);
        EXPECT_EQ(rows[1]->value, QStringLiteral("9.9"));
        // Forgets any check made while the tree was built and resolved, so the 1 below comes from
        // pressing the button alone.
        checks = 0;
        pair->children[0]->action();
        EXPECT_EQ(checks, 1);
    }
}

} // namespace SettingsTreeTesting

#include "TolvaCore/Shell/SettingsDescription.h"

namespace SettingsTreeTesting {

TEST(SettingsTreeDescription, ThePluginWindowIsDescribedFromTheResolvedTree)
{
    TestSupport::TemporaryHome home;
    auto environment = environmentFor(Situation{.plugin = true});
    const SettingsDescription description =
        SettingsDescription::build(PreferenceResolver::resolve(SettingsTree::build(environment)), SettingsDescription::Prompts{});
    QStringList symbols;
    for (const QVariant& section : description.sections())
        symbols << section.toMap().value(QStringLiteral("symbolName")).toString();
    // The lists are compared in order, so moving a section fails as well. The last symbol belongs
    // to the update section, there because the situation has an updater.
    EXPECT_EQ(symbols, (QStringList{"square.stack.fill", "play.circle.fill", "antenna.radiowaves.left.and.right",
                                    "arrow.triangle.2.circlepath", "link", "arrow.down.circle"}));
    // What the window shows it may set, and nothing else.
    EXPECT_TRUE(description.acceptChange(QStringLiteral("Sticky repeat"), true));
    // The value is judged along with the key: for the same row 2 is accepted and 3 refused.
    EXPECT_TRUE(description.acceptChange(QStringLiteral("backdropMode"), 2));
    EXPECT_FALSE(description.acceptChange(QStringLiteral("backdropMode"), 3));
    EXPECT_FALSE(description.acceptChange(QStringLiteral("compactPlayerGravity"), 1)); // not shown at this width
}

} // namespace SettingsTreeTesting

namespace SettingsTreeTesting {

// Searches depth first and tests a node before its children, so the first match in display order
// wins. Gives null when no title matches exactly.
PreferenceNodePtr findTitled(const PreferenceTree& nodes, const QString& title)
{
    for (const PreferenceNodePtr& node : nodes) {
        if (node->title == title)
            return node;
        if (auto found = findTitled(node->children, title))
            return found;
    }
    return nullptr;
}

TEST(SettingsTreeLastFm, TheRowAsksWhetherOneIsSignedInAndRunsTheSignInFlow)
{
    TestSupport::TemporaryHome home;
    auto environment = std::make_shared<SettingsEnvironment>();
    // With no Last.fm callbacks set the row is left out altogether, not shown as signed out.
    EXPECT_FALSE(findTitled(PreferenceResolver::resolve(SettingsTree::build(environment)), QStringLiteral("Last.fm")));

    bool signedIn = false;
    int signIns = 0, signOuts = 0;
    environment->lastFmSignedIn = [&signedIn] { return signedIn; };
    environment->lastFmUserName = [] { return QStringLiteral("listener"); };
    // The state flips before done is called, so whatever done sets off already finds the user
    // signed in.
    environment->lastFmSignIn = [&](const std::function<void(bool)>& done) {
        ++signIns;
        signedIn = true;
        done(true);
    };
    environment->lastFmSignOut = [&] {
        ++signOuts;
        signedIn = false;
    };
    // The tree is built anew because the callbacks were set after the first one was made.
    const PreferenceNodePtr row = findTitled(PreferenceResolver::resolve(SettingsTree::build(environment)), QStringLiteral("Last.fm"));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->kind, Kind::connection);
    int updates = 0;
    // Stands in for the view, which wants to hear when the row's state has changed.
    row->update = [&updates] { ++updates; };
    EXPECT_FALSE(row->status());
    EXPECT_EQ(row->subtitle(), VeskKitCore::localizedString("Connection.LastFM.Connect", "Settings"));
    // The same call does both jobs: signed out it starts the sign-in, signed in it signs out.
    row->manage();
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(row->status());
    EXPECT_TRUE(row->subtitle().endsWith(QStringLiteral(" listener")));
    row->manage();
    EXPECT_EQ(signOuts, 1);
    // Signing out has no completion callback, yet the row still announces the change, taking the
    // count from 1 to 2.
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(row->status());
}

} // namespace SettingsTreeTesting
