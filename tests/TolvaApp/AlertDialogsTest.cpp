// Alerts answer exactly once, whichever way they close, and run the chosen button's action.
#include "Tolva/App/AlertDialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Opens alerts through AlertDialogs, takes the live QMessageBox from currentBox() and presses a
// button or closes the box, then checks which callbacks ran. Buttons are found by their exact
// visible text, and the lookup gives null when none matches, so a title in a test must equal the
// one the alert was given.
QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title)
            return button;
    return nullptr;
}

TEST(AlertDialogsTest, TheDeleteQuestionAnswersOnceWhicheverWayItCloses)
{
    const struct {
        const char* press; // none: the box is closed without a button
        bool expected;
    } cases[] = {{"Delete from Library", true}, {"Cancel", false}, {nullptr, false}};
    for (const auto& testCase : cases) {
        AlertDialogs dialogs;
        // A list rather than a flag, so that a second answer shows up as a second entry.
        std::vector<bool> answers;
        dialogs.confirmDeletion({QStringLiteral("Delete 2 songs?"), QStringLiteral("<b>a.mp3</b>"),
                                 QStringLiteral("Delete from Library"), QStringLiteral("Cancel")},
                                [&](bool confirmed) { answers.push_back(confirmed); });
        QMessageBox* box = dialogs.currentBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->textFormat(), Qt::PlainText); // file names are never markup
        if (testCase.press)
            buttonTitled(box, QString::fromLatin1(testCase.press))->click();
        else
            box->close();
        // Carries out pending deleteLater() calls now, so an answer given while the box is being
        // destroyed is also counted before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(answers, std::vector<bool>{testCase.expected}) << (testCase.press ? testCase.press : "closed");
    }
}

TEST(AlertDialogsTest, AnAlertRunsTheChosenButtonsAction)
{
    AlertDialogs dialogs;
    int kept = 0;
    int removed = 0;
    dialogs.presentOnTop({QStringLiteral("Add duplicates?"), QString(),
                          {{QStringLiteral("Skip"), AlertDescription::Button::Style::cancel, [&] { ++kept; }},
                           {QStringLiteral("Add All"), AlertDescription::Button::Style::destructive, [&] { ++removed; }}}});
    // The click runs the action directly, so the counters can be read without processing events.
    buttonTitled(dialogs.currentBox(), QStringLiteral("Add All"))->click();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(kept, 0);
}

} // namespace
