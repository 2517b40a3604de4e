// Recovery alerts run the tapped button once closed; the progress alert goes before the next step.
#include "Tolva/Recovery/RecoveryAlertDialogs.h"

#include "Support/EventLoop.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Tolva;

// Runs the recovery alerts as real widgets and clicks or inspects them in place of a user. What
// follows a closing dialog arrives through the event loop, so each test turns the loop until the
// callback has run instead of checking straight after the click or the dismissal.
TEST(RecoveryAlertDialogsTest, ShowsTheAlertAndRunsTheTappedButtonAfterItCloses)
{
    RecoveryAlertDialogs dialogs;
    int kept = 0;
    int restored = 0;
    dialogs.present({QStringLiteral("Library Issue Detected"), QStringLiteral("Songs: 40 fewer\n<b>not markup</b>"), false,
                     {{QStringLiteral("Restore"), RecoveryAlert::Button::Role::normal, [&] { ++restored; }},
                      {QStringLiteral("Keep"), RecoveryAlert::Button::Role::cancel, [&] { ++kept; }}}});
    QMessageBox* box = dialogs.currentBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // The message carries a tag on purpose: as plain text it is shown letter for letter and not
    // read as formatting.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttons().size(), 2);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Keep"))
            button->click();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return kept == 1; }));
    EXPECT_EQ(restored, 0);
}

TEST(RecoveryAlertDialogsTest, TheProgressAlertHasNoButtonAndGoesBeforeTheNextStep)
{
    RecoveryAlertDialogs dialogs;
    dialogs.showProgress(QStringLiteral("Restoring Library"), QStringLiteral("Please wait…"));
    // A QPointer turns null when its dialog is deleted, so the callback below can tell a dialog
    // that has gone or is hidden from one still on screen.
    QPointer<QProgressDialog> progress = dialogs.progressDialog();
    ASSERT_NE(progress.data(), nullptr);
    EXPECT_TRUE(progress->findChildren<QPushButton*>().isEmpty());
    bool next = false;
    dialogs.dismissProgress([&] { next = !progress || !progress->isVisible(); });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return next; }));
}
