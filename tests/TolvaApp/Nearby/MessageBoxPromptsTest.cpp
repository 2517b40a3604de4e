// Device questions name their device beside its certificate, and close unanswered when that device goes.
#include "Tolva/Nearby/MessageBoxPrompts.h"

#include "TolvaCore/Nearby/Trust/PairingCode.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

const QString kitchen = QString(64, u'a');
const QString study = QStringLiteral("0123456789abcdef").repeated(4);

Multipeer::AlertDefinition askedBy(const QString& name, const QString& fingerprint, bool* answered)
{
    Multipeer::AlertDefinition alert;
    alert.title = QStringLiteral("Multipeer.Ask.Browse.Title");
    alert.message = QStringLiteral("Multipeer.Ask.Browse.Message");
    alert.displayName = name;
    alert.fingerprint = fingerprint;
    alert.pairingCode = QStringLiteral("123456");
    alert.primaryActions = [answered] { *answered = true; };
    alert.cancelActions = [answered] { *answered = true; };
    return alert;
}

QList<QMessageBox*> boxes(const QWidget& window)
{
    QList<QMessageBox*> open;
    for (QMessageBox* box : window.findChildren<QMessageBox*>())
        if (box->isVisible())
            open << box;
    return open;
}

// Two devices may announce the same name (two default installs are both "vm"): each question names its
// device by its certificate's short form beside that name.
TEST(MessageBoxPromptsTest, AQuestionNamesItsDeviceByItsCertificateBesideItsName)
{
    const struct {
        QString name;
        QString fingerprint;
        QString shown;
    } cases[] = {{"vm", kitchen, "vm (AAAA AAAA)"}, {"vm", study, "vm (0123 4567)"}, {"", study, "0123 4567"}, {"vm", "", "vm"}};
    for (const auto& c : cases)
        EXPECT_EQ(Multipeer::deviceName(c.name, c.fingerprint), c.shown) << c.fingerprint.toStdString();

    QWidget window;
    window.show();
    MessageBoxPrompts prompts([&window] { return &window; });
    bool answered = false;
    prompts.present(askedBy(QStringLiteral("vm"), study, &answered));
    ASSERT_EQ(boxes(window).size(), 1);
    EXPECT_TRUE(boxes(window).front()->windowTitle().contains(QStringLiteral("vm (0123 4567)")));
}

// A device that went can no longer be answered: its questions close, unanswered, and another's stay.
TEST(MessageBoxPromptsTest, TheQuestionsOfADeviceThatWentClose)
{
    QWidget window;
    window.show();
    MessageBoxPrompts prompts([&window] { return &window; });
    bool kitchenAnswered = false;
    bool studyAnswered = false;
    prompts.present(askedBy(QStringLiteral("Kitchen"), kitchen, &kitchenAnswered));
    prompts.present(askedBy(QStringLiteral("Study"), study, &studyAnswered));
    ASSERT_EQ(boxes(window).size(), 2);
    prompts.dismissFor(kitchen);
    const QList<QMessageBox*> left = boxes(window);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.front()->windowTitle().contains(QStringLiteral("Study")));
    EXPECT_FALSE(kitchenAnswered);
    left.front()->button(QMessageBox::Cancel) ? left.front()->button(QMessageBox::Cancel)->click() : left.front()->buttons().back()->click();
    EXPECT_TRUE(studyAnswered);
}

// A question made moot (its device was paired meanwhile) closes alone: the same device's other questions
// and another device's same question stay, and nothing is answered.
TEST(MessageBoxPromptsTest, OneQuestionOfOneDeviceClosesAlone)
{
    QWidget window;
    window.show();
    MessageBoxPrompts prompts([&window] { return &window; });
    bool answered = false;
    prompts.present(askedBy(QStringLiteral("Kitchen"), kitchen, &answered));
    Multipeer::AlertDefinition pairing = askedBy(QStringLiteral("Kitchen"), kitchen, &answered);
    pairing.title = QStringLiteral("Multipeer.Ask.Pair.Title");
    prompts.present(pairing);
    prompts.present(askedBy(QStringLiteral("Study"), study, &answered));
    ASSERT_EQ(boxes(window).size(), 3);
    prompts.dismissQuestion(QStringLiteral("Multipeer.Ask.Browse.Title"), kitchen);
    QStringList left;
    for (const QMessageBox* box : boxes(window))
        left << box->windowTitle();
    left.sort();
    ASSERT_EQ(left.size(), 2) << left.join(u'|').toStdString();
    EXPECT_TRUE(left[0].contains(QStringLiteral("Pair")) && left[0].contains(QStringLiteral("Kitchen"))) << left[0].toStdString();
    EXPECT_TRUE(left[1].contains(QStringLiteral("Study"))) << left[1].toStdString();
    EXPECT_FALSE(answered);
}

} // namespace
