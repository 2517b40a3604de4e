// Ordering the library's sections: moves keep empty groups marked, and only a real change is saved.
#include "Tolva/Settings/LibraryOrderingScreen.h"

#include "Support/TemporaryHome.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QListView>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace LibraryOrderingTesting {

using namespace Tolva;
using S = LibrarySection;
using Kind = LibraryOrderingModel::RowKind;
using VeskKitCore::Defaults;

// Checks the ordering model by itself and then through its screen. The model tests build three
// groups, change them with move() or with a drag's mime data, and compare the resulting groups and
// row texts. The screen test drives the same model with Alt+arrow keys and looks at the stored
// order after the screen is hidden. shownRows() flattens the model to its display texts, so a
// row's place in the list is its row number in the model.
QStringList shownRows(const LibraryOrderingModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.data(model.index(row), Qt::DisplayRole).toString();
    return rows;
}

TEST(LibraryOrderingModel, MovesKeepOneNoneRowInEachEmptyGroupAndNoneElsewhere)
{
    TestSupport::TemporaryHome home;
    LibraryOrderingModel model({{S::songs}, {S::albums, S::artists}, {}});
    // The expected texts go through the same localisation lookup, so the comparison doesn't depend
    // on the language.
    const QString none = VeskKitCore::localizedString("None", "Localizable");
    const QString more = VeskKitCore::localizedString("More", "Localizable") + QStringLiteral(" (\u2022\u2022\u2022)");
    EXPECT_EQ(shownRows(model).at(2), more);
    EXPECT_EQ(shownRows(model).last(), none);

    // The last shown section onto the empty hidden group, whatever index is asked.
    ASSERT_TRUE(model.move(0, 0, 2, 5));
    // Asked for index 5 in an empty group, the section lands at index 0: the target index is
    // clamped instead of refused.
    EXPECT_EQ(model.groups(), (LibrarySectionOrder::Groups{{}, {S::albums, S::artists}, {S::songs}}));
    // Emptying the first group gives it a None row at row 1, while the hidden group loses its own,
    // so the count stays at one.
    EXPECT_EQ(model.rowAt(1).kind, Kind::none);
    EXPECT_EQ(shownRows(model).count(none), 1);
    EXPECT_EQ(model.rowAt(model.rowCount() - 1).kind, Kind::section);
    EXPECT_FALSE(model.move(0, 0, 1, 0)); // nothing to move in an empty group
}

TEST(LibraryOrderingModel, ADropLandsBeforeTheRowItIsDroppedOn)
{
    TestSupport::TemporaryHome home;
    struct Case {
        int fromGroup, fromIndex;
        int beforeRowOfGroup, beforeIndex; // -1 index: the group's None row
        LibrarySectionOrder::Groups expected;
    };
    // Each case starts from songs | albums, artists | empty. In the second, songs is dropped on
    // artists, index 1 of the middle group, and ends between albums and artists.
    const Case cases[] = {
        {1, 1, 0, 0, {{S::artists, S::songs}, {S::albums}, {}}},
        {0, 0, 1, 1, {{}, {S::albums, S::songs, S::artists}, {}}},
        {1, 0, 2, -1, {{S::songs}, {S::artists}, {S::albums}}},
    };
    for (const Case& each : cases) {
        LibraryOrderingModel model({{S::songs}, {S::albums, S::artists}, {}});
        int before = model.rowOf(each.beforeRowOfGroup, each.beforeIndex);
        // A None row stands for no section, so it is searched for by kind and group and replaces
        // the result of rowOf().
        if (each.beforeIndex < 0)
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.rowAt(row).kind == Kind::none && model.rowAt(row).group == each.beforeRowOfGroup)
                    before = row;
        // mimeData() hands its object to the caller, so the unique_ptr frees it after the drop.
        std::unique_ptr<QMimeData> data(model.mimeData({model.index(model.rowOf(each.fromGroup, each.fromIndex))}));
        ASSERT_TRUE(data);
        model.dropMimeData(data.get(), Qt::MoveAction, before, 0, {});
        EXPECT_EQ(model.groups(), each.expected) << each.fromGroup << each.fromIndex;
    }
}

TEST(LibraryOrderingScreen, KeysMoveSectionsAndHidingSavesOnlyAChange)
{
    TestSupport::TemporaryHome home;
    LibraryOrderingScreen screen;
    screen.show();
    QListView* list = screen.list();
    LibraryOrderingModel* model = screen.model();
    // Songs, the last shown section, down into More and back up: nothing to save.
    list->setCurrentIndex(model->index(model->rowOf(0, 2)));
    // Songs is at index 2 of the first group; moving down past the group's end puts it at the
    // front of the next one.
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(model->groups().more.front(), S::songs);
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(model->groups(), LibrarySectionOrder::current());
    // Hiding is the point at which the order is saved, and here it equals the current one, so the
    // key stays unset.
    screen.hide();
    EXPECT_FALSE(Defaults::hasValue(DefaultsKey::librarySectionOrder()));

    screen.show();
    list->setCurrentIndex(model->index(model->rowOf(0, 2)));
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    screen.hide();
    const auto stored = Defaults::dictionaryFor(DefaultsKey::librarySectionOrder());
    ASSERT_TRUE(stored);
    // The whole order is stored once it differs, including the hidden group that wasn't touched.
    EXPECT_EQ(stored->value(DefaultsKey::librarySectionOrderShown()).toStringList(), (QStringList{"Artists", "Albums"}));
    EXPECT_EQ(stored->value(DefaultsKey::librarySectionOrderMore()).toStringList(), (QStringList{"Songs", "Playlists", "Genres", "Years"}));
    EXPECT_EQ(stored->value(DefaultsKey::librarySectionOrderHidden()).toStringList(), (QStringList{"Composers"}));
}

} // namespace LibraryOrderingTesting
