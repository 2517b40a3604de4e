// The transfers list: one row per file in a useful order, refreshed only while shown and only where changed.
#include "Tolva/Browse/Lists/TransferRows.h"
#include "Tolva/Browse/Lists/TransfersList.h"

#include "Support/VirtualTime.h"

#include <QDialogButtonBox>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using namespace Tolva;

// The fraction is bytes done over the total, left unclamped: 50 of 100 gives 0.5 and 30 of 20
// gives 1.5. A total of 0 must not be divided by, so -5 of 0 gives 0.0 while the odd counts pass
// through unchanged. The stub comes out as 1 of 100 with its indeterminate flag set, and that flag
// is what separates it from a file really 1% done.
TEST(TransferRowsTest, EachFileGivesOneRowOfItsProgressAsReported)
{
    EXPECT_TRUE(TransferRows::makeItems({}).empty());

    QHash<QString, Multipeer::FileProgress> progress;
    progress.insert(QStringLiteral("half.flac"), {50, 100, false});
    progress.insert(QStringLiteral("done.mp3"), {100, 100, false});
    progress.insert(QStringLiteral("waiting.m4a"), Multipeer::FileProgress::makeStub());
    progress.insert(QStringLiteral("odd.ogg"), {-5, 0, false});
    progress.insert(QStringLiteral("over.opus"), {30, 20, false});
    std::vector<TransferRows::Item> items = TransferRows::makeItems(progress);
    // QHash iterates in no fixed order, so the rows are put in name order before being compared
    // with a fixed list.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.filename < b.filename; });
    const std::vector<TransferRows::Item> expected = {
        {QStringLiteral("done.mp3"), 1.0, 100, 100, std::nullopt, false},
        {QStringLiteral("half.flac"), 0.5, 50, 100, std::nullopt, false},
        {QStringLiteral("odd.ogg"), 0.0, -5, 0, std::nullopt, false},
        {QStringLiteral("over.opus"), 1.5, 30, 20, std::nullopt, false},
        {QStringLiteral("waiting.m4a"), 0.01, 1, 100, std::nullopt, true},
    };
    EXPECT_EQ(items, expected);
}

// The flag comes before the byte counts here, unlike in Item, whose braces take name, fraction,
// done, total, throughput, flag. Cases about order can then give just a name and a fraction.
TransferRows::Item transferItem(const char* name, double fraction, bool indeterminate = false, qint64 done = 0, qint64 total = 0,
                                std::optional<qint64> throughput = std::nullopt)
{
    return {QString::fromUtf8(name), fraction, done, total, throughput, indeterminate};
}

TEST(TransferRowsTest, RunningFilesLeadLeastDoneFirstThenWaitingThenCompleteByName)
{
    // NaN compares false with everything, so a sort on the raw fraction would have no consistent
    // order. The row has to be put in a group first, and here it lands among the waiting ones.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    std::vector<TransferRows::Item> items = {
        transferItem("c.flac", 1.0), transferItem("b.mp3", 0.8), transferItem("z.ogg", 0.0),  transferItem("a.m4a", 1.5),
        transferItem("y.aac", notANumber), transferItem("d.wav", 0.2), transferItem("x.opus", -1.0),
        transferItem("w.flac", 0.01, true), // a placeholder for a file not begun: it waits
    };
    TransferRows::sort(items);
    QStringList names;
    for (const auto& item : items)
        names << item.filename;
    // Three groups follow one another: running by fraction (0.2, 0.8), waiting by name (w, x, y,
    // z), complete by name. Fractions of -1.0, 0.0 and NaN all count as waiting, and within the
    // complete group 1.5 and 1.0 play no part, so a.m4a precedes c.flac.
    EXPECT_EQ(names, (QStringList{"d.wav", "b.mp3", "w.flac", "x.opus", "y.aac", "z.ogg", "a.m4a", "c.flac"}));
    // An indeterminate row shows 0.0 rather than its placeholder 0.01, in keeping with its place
    // among the waiting files.
    EXPECT_EQ(TransferRows::shownFraction(transferItem("w.flac", 0.01, true)), 0.0);
    EXPECT_EQ(TransferRows::shownFraction(transferItem("b.mp3", 0.8)), 0.8);
}

TEST(TransferRowsTest, TheStatusLineSaysCompleteTheBytesAndSpeedOrWaiting)
{
    // The expected sizes are formatted with the default locale instead of being written out, so
    // the test does not depend on the number format of the machine it runs on.
    const QLocale locale;
    const QString size = locale.formattedDataSize(2'000'000);
    const QString done = locale.formattedDataSize(500'000);
    const QString none = locale.formattedDataSize(0);
    // Completeness is decided first: a fraction of 1.0 or more reads as complete even with the
    // indeterminate flag set. Speed is appended only when it is present and above 0.
    const struct {
        TransferRows::Item item;
        QString status;
    } cases[] = {
        {transferItem("a", 1.0, true), QStringLiteral("Complete")},
        {transferItem("a", 1.2, false, 3, 2), QStringLiteral("Complete")},
        {transferItem("a", 0.25, false, 500'000, 2'000'000), done + " / " + size},
        // Not begun, its counts a placeholder's (1 of 100): no bytes to tell.
        {transferItem("a", 0.01, true, 1, 100), QStringLiteral("Waiting...")},
        {transferItem("a", 0.25, false, 500'000, 2'000'000, 0), done + " / " + size}, // a speed of 0 is no speed
        {transferItem("a", 0.25, false, 500'000, 2'000'000, 500'000), done + " / " + size + QStringLiteral(" \u2014 ") + done + "/s"},
        {transferItem("a", 0.0, false, 0, 2'000'000), none + " / " + size}, // sized, not begun: its bytes
        {transferItem("a", 0.0, true), QStringLiteral("Waiting...")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferRows::statusText(c.item), c.status) << c.item.fractionCompleted << " " << c.item.isIndeterminate;
    }
}

TEST(TransfersListTest, RowsFollowTheTransfersTwiceASecondOnlyWhileTheListShows)
{
    TestSupport::VirtualTime time;
    // The reader below captures this by reference and returns a copy, so edits made here reach the
    // list only at its next read.
    std::optional<QHash<QString, Multipeer::FileProgress>> files = QHash<QString, Multipeer::FileProgress>{
        {QStringLiteral("late.flac"), {80, 100, false}}, {QStringLiteral("early.flac"), {20, 100, false}}};
    int reads = 0;
    TransfersList list([&] {
        ++reads;
        return files;
    });
    // The constructor has already read once, so the rows are there before the list is first shown.
    ASSERT_EQ(list.model()->rowCount(), 2);
    EXPECT_EQ(list.model()->index(0).data().toString(), QStringLiteral("early.flac"));
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Transfers"));
    EXPECT_FALSE(list.isRefreshing()) << "no timer while hidden";

    list.show();
    EXPECT_TRUE(list.isRefreshing());
    files->insert(QStringLiteral("done.flac"), {100, 100, false});
    (*files)[QStringLiteral("early.flac")] = {90, 100, false};
    // Counted after show(), which does a read of its own; the edits just above come after that
    // read and must wait for the timer.
    const int before = reads;
    // Stops 0.01 s short of the interval, then the next step crosses it by 0.01 s, which pins the
    // tick to the interval and to exactly one read.
    time.advanceSeconds(TransfersList::refreshInterval - 0.01);
    EXPECT_EQ(reads, before);
    EXPECT_EQ(list.model()->rowCount(), 2);
    time.advanceSeconds(0.02);
    EXPECT_EQ(reads, before + 1);
    ASSERT_EQ(list.model()->rowCount(), 3);
    // With early.flac now at 0.9, late.flac at 0.8 is the least done and takes the first row.
    EXPECT_EQ(list.model()->index(0).data().toString(), QStringLiteral("late.flac"));
    EXPECT_EQ(list.model()->index(2).data().toString(), QStringLiteral("done.flac"));
    EXPECT_EQ(list.model()->index(2).data(TransfersListModel::statusRole).toString(), QStringLiteral("Complete"));
    EXPECT_EQ(list.list()->visualRect(list.model()->index(1)).height(), TransfersList::rowHeight);

    // No nearby device running: an empty list, still read.
    files.reset();
    list.refresh();
    EXPECT_EQ(list.model()->rowCount(), 0);

    list.hide();
    EXPECT_FALSE(list.isRefreshing());
    const int hidden = reads;
    time.advanceSeconds(2);
    EXPECT_EQ(reads, hidden) << "no read while hidden";
    list.show();
    EXPECT_TRUE(list.isRefreshing()) << "coming back starts it again";
    time.advanceSeconds(1.01);
    // Showing reads once, and 1.01 s then holds ticks at 0.5 and 1.0, making 3. A timer left over
    // from the first showing would push the count higher.
    EXPECT_EQ(reads, hidden + 3) << "one read on showing, then one each half second, never two schedules at once";
}

// What the model announced during one refresh.
struct TransferAnnouncements {
    // Resets and layouts count signals, while inserted and removed count rows. The defaulted
    // comparison covers every field, so a signal a case does not expect fails it too.
    int resets = 0;
    int layouts = 0;
    std::vector<std::pair<int, int>> changedRows; // first and last of each changed run
    int inserted = 0;
    int removed = 0;
    bool operator==(const TransferAnnouncements&) const = default;
};

std::vector<TransferRows::Item> transferItemsNamed(std::initializer_list<std::pair<const char*, double>> files)
{
    std::vector<TransferRows::Item> items;
    // Bytes are counted out of 100, so 0.2 becomes 20 of 100 and a new fraction changes the byte
    // counts along with it.
    for (const auto& [name, fraction] : files)
        items.push_back(transferItem(name, fraction, false, qint64(fraction * 100), 100));
    return items;
}

TEST(TransfersListTest, ARefreshAnnouncesOnlyTheRowsThatChanged)
{
    const auto start = transferItemsNamed({{"a", 0.2}, {"b", 0.5}, {"w", 0.0}, {"z", 1.0}});
    struct Case {
        const char* what;
        std::vector<TransferRows::Item> next;
        TransferAnnouncements announced;
        std::vector<QString> order;
    };
    // The announcement braces read resets, layouts, changed runs, inserted, removed. When a goes
    // from 0.2 to 0.7 it passes b at 0.5: one layout change, and only row 1, its new place, is
    // reported as changed, since b moved but kept its values. Even when all files leave, 4 removed
    // rows are expected and not a reset.
    const std::vector<Case> cases = {
        {"nothing changed", start, {}, {"a", "b", "w", "z"}},
        {"one file moved on in place", transferItemsNamed({{"a", 0.3}, {"b", 0.5}, {"w", 0.0}, {"z", 1.0}}), {0, 0, {{0, 0}}},
         {"a", "b", "w", "z"}},
        {"a file passed another", transferItemsNamed({{"a", 0.7}, {"b", 0.5}, {"w", 0.0}, {"z", 1.0}}), {0, 1, {{1, 1}}},
         {"b", "a", "w", "z"}},
        {"a file arrived", transferItemsNamed({{"a", 0.2}, {"b", 0.5}, {"c", 0.0}, {"w", 0.0}, {"z", 1.0}}),
         {0, 1, {}, 1, 0}, {"a", "b", "c", "w", "z"}},
        {"a file left", transferItemsNamed({{"a", 0.2}, {"w", 0.0}, {"z", 1.0}}), {0, 0, {}, 0, 1}, {"a", "w", "z"}},
        {"all left", {}, {0, 0, {}, 0, 4}, {}},
    };
    for (const Case& c : cases) {
        TransfersListModel model;
        // Filled before the signals are connected, so that the first fill is not counted.
        model.setItems(start);
        TransferAnnouncements announced;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++announced.resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++announced.layouts; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& first, const QModelIndex& last) { announced.changedRows.emplace_back(first.row(), last.row()); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) { announced.inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) { announced.removed += last - first + 1; });
        // In the starting order z, being complete, is last at row 3. A persistent index follows
        // its row through moves, insertions and removals, but a model reset would invalidate it.
        const QPersistentModelIndex wasLast = model.index(model.rowCount() - 1);
        model.setItems(c.next);
        EXPECT_EQ(announced, c.announced) << c.what;
        std::vector<QString> order;
        for (const TransferRows::Item& item : model.items())
            order.push_back(item.filename);
        EXPECT_EQ(order, c.order) << c.what;
        // The input may be out of display order, as when a at 0.7 is listed before b at 0.5. Whole
        // items are compared, so a row that kept stale byte counts under the right name would
        // fail.
        std::vector<TransferRows::Item> expected = c.next;
        TransferRows::sort(expected);
        EXPECT_EQ(model.items(), expected) << c.what;
        // A row kept through the refresh is still found where it went.
        if (std::find(c.order.begin(), c.order.end(), QStringLiteral("z")) != c.order.end()) {
            // The row shifts from 3 to 4 when c arrives and to 2 when b leaves. The case where all
            // files left has no z to look up and is skipped.
            EXPECT_EQ(wasLast.data().toString(), QStringLiteral("z")) << c.what;
        }
    }
}

TEST(TransfersListTest, DoneAndEscapeCloseTheListAndTheKeyboardReachesTheRows)
{
    TestSupport::VirtualTime time;
    TransfersList list([] { return QHash<QString, Multipeer::FileProgress>{{QStringLiteral("a.flac"), {1, 2, false}}}; });
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Strong focus lets both Tab and a click reach the rows, even though none of them can be
    // selected.
    EXPECT_EQ(list.list()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(list.list()->selectionMode(), QAbstractItemView::NoSelection);
    QTest::mouseClick(list.doneButton(), Qt::LeftButton);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.result(), QDialog::Accepted);
    EXPECT_FALSE(list.isRefreshing());

    // Closing only hides the dialog, so the same instance is shown again for each way of closing
    // it.
    list.show();
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
    list.show();
    list.doneButton()->setFocus();
    // The key goes to the focused button rather than to the dialog, covering Done by keyboard as
    // well as by mouse.
    QTest::keyClick(list.doneButton(), Qt::Key_Return);
    EXPECT_FALSE(list.isVisible());
}

} // namespace
