// The restore flow's cards over a window: the picker makes way for the setup card or the folder chooser,
// and only the user's closing of a card tells the flow to end.
#include "Tolva/Sync/RestoreFlowWidgets.h"

#include "Tolva/Sync/RestoreSetupViewController.h"

#include "TolvaCore/Sync/SyncRunFakes.h"
#include "VeskKit/Motion/Animator.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace RestoreFlowWidgetsCases {

using namespace Tolva;
using Result = VeskKit::CardModalViewController::InteractionResult;

// Drives the restore flow's cards over a real window and checks which events reach the flow. The
// fixture supplies one nearby device, a counter for opened folder choosers and handlers that note
// choices and closings. Each test puts up a card through the shared screens object, acts on it as
// a user would, then lets the event loop settle before looking at what is left. A card replaced by
// the flow leaves the closing counter alone, while a cancelled one raises it.
class RestoreFlowWidgetsTest : public testing::Test {
public:
    void SetUp() override
    {
        // The scale is global to the process, so TearDown puts it back to 1.0 for the tests that
        // follow. At zero, a card's coming and going takes no animation time, and a few event loop
        // turns are enough.
        VeskKit::setAnimationDurationScale(0.0);
        window.resize(900, 700);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override { VeskKit::setAnimationDurationScale(1.0); }

    static void settle()
    {
        // Qt holds back deferred deletions when processEvents is called outside a running event
        // loop, so they are sent by hand. Several turns are taken because a deletion or closing
        // can post further work.
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    RestoreFlowScreens::PickerHandlers pickerHandlers()
    {
        return {[this](const Multipeer::Peer& peer) { chosen << peer.fingerprint; },
                [this] { chosen << QStringLiteral("folder"); }, [this] { ++closed; }};
    }

    QWidget window;
    QStringList chosen;
    int closed = 0;
    int folders = 0;
    // Declared after the window and the counters its callbacks use, so it is destroyed before
    // them.
    RestoreFlowWidgets screens{
        {[] {
             return std::vector<Multipeer::Peer>{{QStringLiteral("Den"), QStringLiteral("u"), QStringLiteral("fp")}};
         },
         {},
         [this] { ++folders; },
         [this] { return &window; }}};
};

TEST_F(RestoreFlowWidgetsTest, ThePickerMakesWayForTheSetupCardAndOnlyTheUserClosingACardEndsTheFlow)
{
    screens.showPicker(pickerHandlers());
    ASSERT_TRUE(screens.hasPicker());
    EXPECT_TRUE(screens.picker()->isPresented());
    // The list has the keys, from the first device on: Return chooses it.
    QListWidget* list = screens.picker()->tableView();
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("fp")});
    screens.setPickerWaiting(true);
    EXPECT_TRUE(screens.picker()->isWaiting());

    std::vector<Sync::RestoreOptions> restored;
    // The picker is still up and waiting here. Showing the setup card must take it away without
    // calling the picker's closing handler, which shares its counter with the setup card's.
    screens.showSetup(
        SyncRunFakes::libraryOf(SyncRunFakes::remoteSongs({QStringLiteral("A")})),
        {[&](const Sync::RestoreOptions& options) { restored.push_back(options); }, [this] { ++closed; }});
    settle();
    EXPECT_FALSE(screens.hasPicker()); // gone by the flow's hand: the flow is not told
    ASSERT_TRUE(screens.hasSetup());
    EXPECT_TRUE(screens.setup()->isPresented());
    EXPECT_TRUE(screens.setup()->scopeButton()->hasFocus());
    EXPECT_EQ(closed, 0);
    screens.setup()->restoreButton()->click();
    EXPECT_EQ(restored.size(), 1u);
    screens.setSetupWaiting(true);
    EXPECT_TRUE(screens.setup()->isWaiting());

    screens.setup()->dismiss(Result::cancelled); // the user closes it
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(screens.hasSetup());
}

TEST_F(RestoreFlowWidgetsTest, TheFolderRowOpensTheFolderChooserOnceThePickerHasGone)
{
    screens.showPicker(pickerHandlers());
    // With a picker up, the chooser waits for it to go, so the count is read only after settling.
    // The later call finds no picker and is counted without any turn of the loop.
    screens.openFolderPicker();
    settle();
    EXPECT_EQ(folders, 1);
    EXPECT_FALSE(screens.hasPicker());
    EXPECT_EQ(closed, 0);
    screens.openFolderPicker(); // without a picker: at once
    EXPECT_EQ(folders, 2);
}

TEST_F(RestoreFlowWidgetsTest, AnAlertNamesTheDeviceAsPlainTextAndItsOkCarriesOn)
{
    int acknowledged = 0;
    screens.alert(RestoreAlert::userStateDeclined, QStringLiteral("<b>Den</b>"), [&] { ++acknowledged; });
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // Qt keeps the informative text in an inner label found by this object name. Its format is
    // checked apart from the box's own, as the device name appears there and its tags must stay
    // literal.
    const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("<b>Den</b>")));
    box->button(QMessageBox::Ok)->click();
    settle();
    EXPECT_EQ(acknowledged, 1);
    EXPECT_FALSE(window.findChild<QMessageBox*>());
}

} // namespace RestoreFlowWidgetsCases
