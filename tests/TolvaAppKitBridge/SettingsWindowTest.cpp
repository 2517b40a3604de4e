// The plug-in's settings window, offscreen: a description becomes a sidebar and rows, and each row reports
// (key, value) or its id to the program; the configure and name sheets.
#include "TolvaAppKitBridge/NameSheet.h"
#include "TolvaAppKitBridge/SettingsWindow.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace SettingsWindowTesting {
namespace {

using namespace TolvaBridge;

// Builds a two-item settings description from nested maps, hands it to a SettingsModel and checks
// the window that shows it. The window follows the model only as the event loop turns, so after an
// update the tests wait with until() before they look for widgets. Widgets are found by object
// name, which is the key for switches and choices and the id for action and naming buttons. What
// the user does comes back through the model's two handlers into changes and actions. The name
// sheet is tested apart from the model, with the window serving only as its parent.
QVariantMap row(const QString& id, const QString& type, QVariantMap extra = {})
{
    extra.insert("id", id);
    extra.insert("type", type);
    extra.insert("title", id + " title");
    return extra;
}

// An untitled group gets the id "inner" because row() derives the title from the id. It therefore
// still ends up titled "inner title" until the caller clears it.
QVariantMap group(const QString& title, QVariantList children)
{
    return row(title.isEmpty() ? QStringLiteral("inner") : title, "group", {{"children", children}});
}

// The switches t1 to t3 sit three groups deep, in Columns, Configurable and the untitled group,
// which is the nesting that puts them behind the configure button. The peer row stands outside any
// group on purpose, so that a test can see it left out.
QVariantList description()
{
    // Only K1 carries a value. K2 and K3 have none and start switched off, which is why the first
    // click on K2 reports true.
    const QVariantList toggles{row("t1", "boolean", {{"key", "K1"}, {"value", true}}), row("t2", "boolean", {{"key", "K2"}}),
                               row("t3", "boolean", {{"key", "K3"}})};
    QVariantMap inner = group({}, toggles);
    inner["title"] = QString();
    const QVariantList general{
        row("shuffle", "boolean", {{"key", "Shuffle"}, {"value", 1}}),
        row("theme", "multipleChoice", {{"key", "Theme"}, {"value", 2},
                                        {"options", QVariantList{QVariantMap{{"id", "a"}, {"label", "A"}}, QVariantMap{{"id", "b"}, {"label", "B"}},
                                                                 QVariantMap{{"id", "c"}, {"label", "C"}}}}}),
        group("Columns", {group("Configurable", {inner}), row("rebuild", "action", {{"enabled", false}})}),
        row("peer", "syncedPeer"),
        row("name", "naming", {{"value", "Ana's Laptop"}}),
    };
    return {QVariantMap{{"id", "general"}, {"title", "General"}, {"symbolName", "gear"}, {"iconColorHex", "#888"}, {"preferences", general}},
            QVariantMap{{"id", "other"}, {"title", "Other"}, {"symbolName", "star"}, {"iconColorHex", "#888"},
                        {"preferences", QVariantList{row("v", "value", {{"value", "1.0"}})}}}};
}

class SettingsWindowTest : public ::testing::Test {
protected:
    // Both handlers are in place before a test first updates the model, so no report can be lost.
    SettingsWindowTest()
    {
        model.preferenceChangeHandler = Tolva::BridgePreferenceHandler{[this](const QString& key, const QVariant& value) {
            changes.append({key, value});
        }};
        model.actionHandler = Tolva::BridgeIdHandler{[this](const QString& id) { actions << id; }};
    }

    // Searches all descendants of the window and gives null when there is no match, so a test
    // asserts the result before using it.
    template <typename Widget>
    Widget* find(const QString& name) const
    {
        return window.findChild<Widget*>(name);
    }

    // The window follows the model through the main queue: a loaded machine needs more than a glance.
    static bool until(const std::function<bool()>& condition) { return TestSupport::processEventsUntil(condition); }

    // Members are built in this order and destroyed in reverse: the home exists before the model
    // and window and outlives both, and the model outlives the window that follows it.
    TestSupport::TemporaryHome home;
    SettingsModel model;
    SettingsWindow window{model};
    QList<QPair<QString, QVariant>> changes;
    QStringList actions;
};

TEST_F(SettingsWindowTest, TheDescriptionBecomesSidebarAndRows)
{
    window.showWindow();
    model.update(description());
    ASSERT_TRUE(until([&] { return window.sidebar()->count() == 2; }));
    EXPECT_EQ(window.sidebar()->width(), SettingsWindow::sidebarWidth);
    // Nobody has selected anything yet: the first item is chosen when the description arrives, and
    // the window takes its title.
    EXPECT_EQ(window.sidebar()->currentRow(), 0);
    EXPECT_EQ(window.windowTitle(), "General");
    ASSERT_TRUE(find<QCheckBox>("Shuffle"));
    EXPECT_TRUE(find<QCheckBox>("Shuffle")->isChecked());
    ASSERT_TRUE(find<QComboBox>("Theme"));
    // The value 2 is a zero-based index into the options, not an option id, so it picks the third
    // label.
    EXPECT_EQ(find<QComboBox>("Theme")->currentText(), "C");
    ASSERT_TRUE(find<QPushButton>("rebuild"));
    EXPECT_FALSE(find<QPushButton>("rebuild")->isEnabled());
    // Shown only inside a group.
    EXPECT_FALSE(find<QPushButton>("peer"));
    EXPECT_TRUE(find<QPushButton>("configure"));

    // Nothing waits after this call: the title, the model's selection and the rows must all have
    // changed by the time it returns, with the first item's switches already gone.
    window.sidebar()->setCurrentRow(1);
    EXPECT_EQ(window.windowTitle(), "Other");
    EXPECT_EQ(model.selectedItemId(), "other");
    EXPECT_FALSE(find<QCheckBox>("Shuffle"));
    ASSERT_TRUE(find<QLabel>("valueText"));
    EXPECT_EQ(find<QLabel>("valueText")->text(), "1.0");
}

TEST_F(SettingsWindowTest, RowsReportKeyAndValueOrTheirId)
{
    window.showWindow();
    model.update(description());
    ASSERT_TRUE(
        until([&] { return find<QCheckBox>("Shuffle") && find<QComboBox>("Theme") && find<QPushButton>("name"); }));
    // The switch starts on, from the value 1, so one click reports false, and as a real boolean
    // instead of a number.
    QTest::mouseClick(find<QCheckBox>("Shuffle"), Qt::LeftButton);
    QComboBox* theme = find<QComboBox>("Theme");
    // Emitting the signal stands in for a choice from the popup list, and its argument is the
    // option index the row reports.
    emit theme->activated(1);
    // A naming row reports its id through the action handler and not its text as a change, so
    // changes holds two entries, not three.
    QTest::mouseClick(find<QPushButton>("name"), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0], qMakePair(QStringLiteral("Shuffle"), QVariant(false)));
    EXPECT_EQ(changes[1].first, "Theme");
    // Compared as a number, so the integer type inside the variant does not matter.
    EXPECT_EQ(changes[1].second.toLongLong(), 1);
    EXPECT_EQ(actions, QStringList{"name"});
    // The program answers with a fresh description; the rows follow it.
    QVariantList next = description();
    // The maps and lists taken out of a variant are copies, so each edited level has to be written
    // back into the one above it.
    QVariantMap general = next[0].toMap();
    QVariantList rows = general["preferences"].toList();
    QVariantMap shuffle = rows[0].toMap();
    shuffle["value"] = false;
    rows[0] = shuffle;
    general["preferences"] = rows;
    next[0] = general;
    model.update(next);
    // The switch is looked up again on each pass and may be null for a while, because an update
    // may replace the row's widget.
    EXPECT_TRUE(until([&] { return find<QCheckBox>("Shuffle") && !find<QCheckBox>("Shuffle")->isChecked(); }));
}

TEST_F(SettingsWindowTest, TheConfigureSheetReportsEachSwitchAtOnce)
{
    window.showWindow();
    model.update(description());
    ASSERT_TRUE(until([&] { return find<QPushButton>("configure") != nullptr; }));
    QTest::mouseClick(find<QPushButton>("configure"), Qt::LeftButton);
    // The sheet is found right after the click, so opening it must not block until it is closed.
    auto* sheet = window.findChild<QDialog*>("configureSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Configurable title");
    EXPECT_EQ(sheet->size(), QSize(420, 520));
    QCheckBox* second = sheet->findChild<QCheckBox*>("K2");
    ASSERT_TRUE(second);
    EXPECT_TRUE(sheet->findChild<QCheckBox*>("K1")->isChecked());
    QTest::mouseClick(second, Qt::LeftButton);
    // The report is there while the sheet is still open. Done only closes it and must not send the
    // value a second time.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], qMakePair(QStringLiteral("K2"), QVariant(true)));
    QTest::mouseClick(sheet->findChild<QPushButton*>("done"), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 1);
}

TEST(NameSheetTest, NamesOfOneToSixtyCharactersAreAccepted)
{
    struct Case {
        QString name;
        bool accepted;
    };
    // The limit counts characters as a reader sees them: 60 flags are 240 code units and pass,
    // while 61 are refused.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xB7"); // one character, four code units
    const Case cases[] = {
        {"", false},
        {"a", true},
        {QString(60, 'x'), true},
        {QString(61, 'x'), false},
        {flag.repeated(60), true},
        {flag.repeated(61), false},
        {"  ", true}, // taken as typed
    };
    // The size printed on failure is in code units, so the case of 60 flags shows up as 240.
    for (const Case& test : cases)
        EXPECT_EQ(isAcceptableName(test.name), test.accepted) << test.name.size();
    EXPECT_TRUE(nameRuleText().contains("1 to 60"));
}

TEST_F(SettingsWindowTest, ARefusedNameCanBeTriedAgainAndTheCompletionRunsOnce)
{
    window.showWindow();
    std::vector<std::optional<QString>> answers;
    askForName(&window, {"Name", "Your name", "placeholder", "Ana"}, Tolva::BridgeTextCompletion{[&](std::optional<QString> answer) {
                   answers.push_back(answer);
               }});
    // Looked up afresh at each use, because Try Again replaces the sheet and a kept pointer would
    // outlive the old one.
    auto sheet = [this] { return window.findChild<QDialog*>("nameSheet"); };
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->findChild<QLineEdit*>("nameField")->text(), "Ana");
    sheet()->findChild<QLineEdit*>("nameField")->setText(QString(61, 'x'));
    QTest::mouseClick(sheet()->findChild<QPushButton*>("save"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return window.findChild<QMessageBox*>("nameRefused") != nullptr; }));
    auto* refused = window.findChild<QMessageBox*>("nameRefused");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->informativeText().contains("1 to 60"));
    // A refusal alone is no answer: the completion stays pending while the user may still try
    // again.
    EXPECT_TRUE(answers.empty());
    for (QAbstractButton* button : refused->buttons())
        if (button->text() == "Try Again")
            button->click();
    // The refused sheet goes once its deletion has run; the new one is the only one left.
    ASSERT_TRUE(until([&] { return window.findChildren<QDialog*>("nameSheet").size() == 1; }));
    ASSERT_TRUE(sheet());
    // The new sheet starts from the name first passed in, not from the 61 characters that were
    // refused.
    EXPECT_EQ(sheet()->findChild<QLineEdit*>("nameField")->text(), "Ana");
    sheet()->findChild<QLineEdit*>("nameField")->setText(QString(60, 'y'));
    QTest::mouseClick(sheet()->findChild<QPushButton*>("save"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QString(60, 'y'));

    // Without the window there is no sheet, and the answer is none at once.
    askForName(nullptr, {"Name", "", "", ""}, Tolva::BridgeTextCompletion{[&](std::optional<QString> answer) { answers.push_back(answer); }});
    ASSERT_EQ(answers.size(), 2u);
    // Tests that the optional holds no value, which differs from an answer with an empty name.
    EXPECT_FALSE(answers[1]);
}

} // namespace
} // namespace SettingsWindowTesting
