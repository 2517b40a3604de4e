// Merging likes: the last writer wins, ties to the greater device, and only older local flags are overwritten.
#include "TolvaCore/Sync/FlagSyncMerge.h"

#include "TolvaKernel/Sync/SyncJson.h"

#include <gtest/gtest.h>

using namespace Tolva;
using namespace Tolva::Sync;

namespace {

// Checks the flag merge step by step on plain values, without a store, clock or library.
// mergeRemote reduces the payloads of all devices to one winner per song key and field, changes
// compares those winners with local rows, and localEntries picks what this device publishes. The
// remaining tests cover the string order that settles ties and the JSON form of a payload. Small
// builders fix everything but the few values a case is about, and all times fall on one day in
// UTC.
QDateTime at(const char* time)
{
    return QDateTime::fromString(QStringLiteral("2025-03-01T") + QLatin1String(time) + u'Z', Qt::ISODate);
}

// Version 2 is the one mergeRemote takes into account; the parameter exists for the cases that
// pass another.
FlagSyncPayload payload(const char* device, std::vector<FlagSyncPayload::Entry> entries, qint64 version = 2)
{
    return FlagSyncPayload{version, QLatin1String(device), std::move(entries)};
}

FlagSyncPayload::Entry favorite(const char* key, bool value, const char* time)
{
    return {QLatin1String(key), QStringLiteral("isFavorite"), value, at(time)};
}

// Only the title varies, so two rows with the same title share a key and count as the same song.
SongFuzzyIdentity identity(const char* title)
{
    return SongFuzzyIdentity(QLatin1String(title), QStringLiteral("Ada"), QStringLiteral("North"), 200, 1);
}

// Asks the identity for its key, so that the tests do not depend on how a key is written.
QString keyOf(const char* title)
{
    return identity(title).fuzzyKey();
}

// A song whose favourite flag is `value`, stamped by `owner` at `time` (never stamped without an owner,
// and then dated 08:00, its date added).
FlagSyncRow row(const char* id, const char* title, bool value, std::optional<const char*> owner, const char* time = "08:00:00")
{
    FlagSyncRow result{QLatin1String(id), identity(title), {}, {}, {}};
    result.favorite = {value, owner ? std::optional<QString>(QLatin1String(*owner)) : std::nullopt, at(time)};
    // The other two flags stay false and without an owner, so they publish nothing unless a test
    // sets them.
    result.hidden.modifiedAt = at("08:00:00");
    result.skipWhenShuffling.modifiedAt = at("08:00:00");
    return result;
}

TEST(FlagSyncMerge, RemoteMergeIsLastWriterWinsAndTiesGoToTheGreaterDevice)
{
    // An absent winner means that the merge must hold no entry at all for the key.
    struct Case {
        const char* name;
        std::vector<FlagSyncPayload> payloads;
        std::optional<MergedFlag> winner;
    };
    const Case cases[] = {
        {"later time wins",
         {payload("A", {favorite("k", true, "10:00:00")}), payload("B", {favorite("k", false, "10:00:05")})},
         MergedFlag{false, at("10:00:05"), QStringLiteral("B")}},
        {"later time wins whatever comes first",
         {payload("B", {favorite("k", false, "10:00:05")}), payload("A", {favorite("k", true, "10:00:00")})},
         MergedFlag{false, at("10:00:05"), QStringLiteral("B")}},
        {"tie: greater device", {payload("B", {favorite("k", true, "10:00:00")}), payload("A", {favorite("k", false, "10:00:00")})},
         MergedFlag{true, at("10:00:00"), QStringLiteral("B")}},
        {"tie: greater device, met second",
         {payload("A", {favorite("k", false, "10:00:00")}), payload("B", {favorite("k", true, "10:00:00")})},
         MergedFlag{true, at("10:00:00"), QStringLiteral("B")}},
        {"tie, one device: the first stays",
         {payload("A", {favorite("k", false, "10:00:00")}), payload("A", {favorite("k", true, "10:00:00")})},
         MergedFlag{false, at("10:00:00"), QStringLiteral("A")}},
        {"other versions contribute nothing",
         {payload("A", {favorite("k", true, "10:00:00")}, 1), payload("B", {favorite("k", true, "11:00:00")}, 3)},
         std::nullopt},
        {"no entries", {payload("A", {})}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto merged = FlagSyncMerge::mergeRemote(c.payloads);
        // Every case uses the key "k" and the same field, so one lookup is enough to find the
        // winner or its absence.
        const auto found = merged.find(FlagMergeKey{QStringLiteral("k"), QStringLiteral("isFavorite")});
        EXPECT_EQ(found != merged.end() ? std::optional(*found) : std::nullopt, c.winner) << c.name;
    }
}

TEST(FlagSyncMerge, DecisionsOverwriteOnlyOlderOrUnstampedLocalFlags)
{
    // The stamps are compared first and the devices only at equal times. Against the decision of
    // "M" at 10:00, a local stamp by "Z" at 10:00 stays because Z is greater, while one by "C"
    // gives way. A flag that was never stamped gives way even when dated 12:00, and a value that
    // already agrees yields no change although its stamp is older.
    struct Case {
        const char* name;
        FlagSyncRow local;
        bool applied;
    };
    // The decision: device "M", true, at 10:00.
    const Case cases[] = {
        {"same value", row("s", "Go", true, "Z", "07:00:00"), false},
        {"never stamped, whatever its time", row("s", "Go", false, std::nullopt, "12:00:00"), true},
        {"older stamp", row("s", "Go", false, "Z", "09:59:59"), true},
        {"newer stamp", row("s", "Go", false, "A", "10:00:01"), false},
        {"same time, same device", row("s", "Go", false, "M", "10:00:00"), false},
        {"same time, greater local device", row("s", "Go", false, "Z", "10:00:00"), false},
        {"same time, smaller local device", row("s", "Go", false, "C", "10:00:00"), true},
        {"another song", row("s", "Stop", false, std::nullopt), false},
    };
    // The merged table is filled by hand, so this test does not depend on mergeRemote.
    QHash<FlagMergeKey, MergedFlag> merged;
    merged.insert({keyOf("Go"), QStringLiteral("isFavorite")}, {true, at("10:00:00"), QStringLiteral("M")});
    for (const Case& c : cases) {
        const auto changes = FlagSyncMerge::changes(merged, {c.local});
        EXPECT_EQ(changes.size(), c.applied ? 1u : 0u) << c.name;
        // The size check above does not end the test, so the emptiness is tested again before the
        // first element is read.
        if (c.applied && !changes.empty()) {
            EXPECT_EQ(changes[0].songID, QStringLiteral("s"));
            EXPECT_EQ(changes[0].flag, SyncedSongFlag::isFavorite);
        }
    }
}

TEST(FlagSyncMerge, DuplicatesConvergeAndUnknownFieldsChangeNothing)
{
    QHash<FlagMergeKey, MergedFlag> merged;
    // Both entries are for the same song, but only isHidden names a flag the rows have. isLoved,
    // as a newer or foreign device might send it, must be passed over without an error.
    merged.insert({keyOf("Go"), QStringLiteral("isHidden")}, {true, at("10:00:00"), QStringLiteral("M")});
    merged.insert({keyOf("Go"), QStringLiteral("isLoved")}, {true, at("10:00:00"), QStringLiteral("M")});
    // Two rows with one title are duplicates of a song, and each gets its own change. The third
    // has another key and stays as it is.
    const std::vector<FlagSyncRow> rows{row("one", "Go", false, std::nullopt), row("two", "Go", false, std::nullopt),
                                        row("three", "Stop", false, std::nullopt)};
    auto changes = FlagSyncMerge::changes(merged, rows);
    // Sorted by id so that the checks below do not depend on the order in which changes are
    // returned.
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.songID < b.songID; });
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].songID, QStringLiteral("one"));
    EXPECT_EQ(changes[1].songID, QStringLiteral("two"));
    EXPECT_EQ(changes[0].flag, SyncedSongFlag::isHidden);
}

TEST(FlagSyncMerge, ThisDevicePublishesWhatItStampedLastSorted)
{
    std::vector<FlagSyncRow> rows{
        // Stamped here twice under one key: the later state is published.
        row("a", "Go", true, "ME", "09:00:00"),
        row("b", "Go", false, "ME", "11:00:00"),
        // Stamped elsewhere: never published, whatever its value.
        row("c", "Stop", true, "OTHER", "12:00:00"),
        // Never stamped: published only when true, at its date added.
        row("d", "Again", true, std::nullopt, "07:00:00"),
        row("e", "Bye", false, std::nullopt, "07:00:00"),
    };
    // Gives one song all three flags: two never stamped but true, which go out with their own
    // date, and one stamped here at 07:30.
    rows[3].skipWhenShuffling = {true, std::nullopt, at("07:00:00")};
    rows[3].hidden = {true, QStringLiteral("ME"), at("07:30:00")};
    const auto entries = FlagSyncMerge::localEntries(rows, QStringLiteral("ME"));
    // The entries are ordered by key, then by field name. For "Go" the later state wins, so a
    // false value is published: a stamped false is a decision others must hear of, whereas the
    // unstamped false of "Bye" says nothing.
    const std::vector<FlagSyncPayload::Entry> expected{
        {keyOf("Again"), QStringLiteral("isFavorite"), true, at("07:00:00")},
        {keyOf("Again"), QStringLiteral("isHidden"), true, at("07:30:00")},
        {keyOf("Again"), QStringLiteral("skipWhenShuffling"), true, at("07:00:00")},
        {keyOf("Go"), QStringLiteral("isFavorite"), false, at("11:00:00")},
    };
    EXPECT_EQ(entries, expected);

    // Equal times: the first row's state stays.
    const auto tied = FlagSyncMerge::localEntries({row("a", "Go", true, "ME", "09:00:00"), row("b", "Go", false, "ME", "09:00:00")},
                                                  QStringLiteral("ME"));
    // Both rows share a key and a time, so they leave one entry, and its value is that of the
    // first row.
    ASSERT_EQ(tied.size(), 1u);
    EXPECT_TRUE(tied[0].value);
}

TEST(FlagSyncMerge, StringOrderIsByScalarValues)
{
    // U+FF21 (a BMP letter) sorts before U+1F600 by scalar value although UTF-16 code units say otherwise.
    EXPECT_TRUE(FlagSyncMerge::comesBefore(QString(QChar(0xFF21)), QString::fromUcs4(U"\U0001F600")));
    // In UTF-16, U+1F600 begins with the surrogate D83D, which is smaller than FF21, so a
    // comparison by code units would answer true here. Devices that order strings differently
    // would settle ties differently and never agree.
    EXPECT_FALSE(FlagSyncMerge::comesBefore(QString::fromUcs4(U"\U0001F600"), QString(QChar(0xFF21))));
    // Canonically equal texts are equal.
    EXPECT_FALSE(FlagSyncMerge::comesBefore(QStringLiteral("e\u0301"), QStringLiteral("\u00e9")));
    // Neither text comes before the other in either direction, which is what makes them equal for
    // the order.
    EXPECT_FALSE(FlagSyncMerge::comesBefore(QStringLiteral("\u00e9"), QStringLiteral("e\u0301")));
    EXPECT_TRUE(FlagSyncMerge::comesBefore(QStringLiteral("A1"), QStringLiteral("B0")));
}

TEST(FlagSyncPayload, ReadsBackAndRefusesMissingOrMistypedKeys)
{
    // The quarter second checks that fractions of a second survive writing and reading, since the
    // later stamp wins.
    const FlagSyncPayload original = payload("ME", {favorite("k", true, "10:00:00.250")});
    EXPECT_EQ(FlagSyncPayload::fromJson(original.toJson()), original);
    // In order: no version, no device, no entries, an entry without its time, a number where a
    // boolean belongs, a version given as text, an entry that is no object, a top level that is no
    // object, and text that is not JSON.
    const QByteArray refused[] = {
        R"({"deviceID":"A","entries":[]})",
        R"({"version":2,"entries":[]})",
        R"({"version":2,"deviceID":"A"})",
        R"({"version":2,"deviceID":"A","entries":[{"key":"k","field":"isFavorite","value":true}]})",
        R"({"version":2,"deviceID":"A","entries":[{"key":"k","field":"isFavorite","value":1,"at":0}]})",
        R"({"version":"2","deviceID":"A","entries":[]})",
        R"({"version":2,"deviceID":"A","entries":[5]})",
        R"([])",
        "not json",
    };
    // A payload is refused as a whole with an exception; one bad entry is enough, and no partial
    // result comes back.
    for (const QByteArray& json : refused)
        EXPECT_THROW(FlagSyncPayload::fromJson(json), SyncDecodingError) << json.toStdString();
    // Unknown keys are ignored.
    EXPECT_NO_THROW(FlagSyncPayload::fromJson(R"({"version":2,"deviceID":"A","entries":[],"extra":1})"));
}

} // namespace
