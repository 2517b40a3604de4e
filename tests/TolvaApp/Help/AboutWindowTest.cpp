// The about card's buttons run their actions, and feedback mail names the version or copies the address.
#include "Tolva/Help/AboutWindow.h"
#include "Tolva/Help/FeedbackMail.h"

#include "Support/TemporaryHome.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace AboutWindowTesting {

using namespace Tolva;

// The mail is checked by taking the URL apart again. The extra argument holds spaces, & and =, so
// a builder that did not percent-encode it would cut the body short at the & and fail the footer
// check.
TEST(FeedbackMail, AddressesTheMakerWithTheVersionInTheFooterAndCopiesTheAddressWhenNoProgramTakesIt)
{
    const QUrl mail = FeedbackMail::url(QStringLiteral("7.1"), QStringLiteral("701"), QStringLiteral("Debian & co = 12"));
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QString::fromLatin1(FeedbackMail::address));
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Tolva 7.1 Feedback"));
    // The body is taken still encoded and decoded once here, so the line break, & and = come back
    // as literal characters for the comparison.
    const QString body = QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("body"), QUrl::FullyEncoded).toLatin1());
    EXPECT_TRUE(body.endsWith(QStringLiteral("Tolva 7.1 (701)\nDebian & co = 12"))) << qPrintable(body);

    QStringList copied;
    QList<QUrl> offered;
    // Both calls to compose share this callback. The list must be empty after the accepted mail,
    // so the single address found at the end comes from the refused one.
    const auto copy = [&copied](const QString& text) { copied << text; };
    EXPECT_EQ(FeedbackMail::compose([&offered](const QUrl& url) { offered << url; return true; }, copy), FeedbackMail::Outcome::composed);
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_EQ(FeedbackMail::compose([](const QUrl&) { return false; }, copy), FeedbackMail::Outcome::addressCopied);
    EXPECT_EQ(copied, QStringList{QString::fromLatin1(FeedbackMail::address)});
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].scheme(), QStringLiteral("mailto"));
}

TEST(AboutWindowCard, IsFixedAt280WideAndItsButtonsRunTheirActions)
{
    // Declared first, so it is destroyed last and outlives the window.
    TestSupport::TemporaryHome home;
    int acknowledgements = 0;
    QList<QUrl> opened;
    // The callbacks hold references to the counter and the list above, which therefore have to
    // outlive the window.
    AboutWindow::Actions actions;
    actions.openAcknowledgements = [&] { ++acknowledgements; };
    actions.openOutside = [&](const QUrl& url) { opened << url; return true; };
    AboutWindow window(actions);
    window.show();
    EXPECT_EQ(window.width(), 280);
    EXPECT_GE(window.height(), 340);
    // Equal minimum and maximum sizes are what make the card impossible to resize.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    QTest::mouseClick(window.acknowledgementsButton(), Qt::LeftButton);
    EXPECT_EQ(acknowledgements, 1);
    // Every community link is an https address; the last entry writes to the maker.
    const QList<QAction*> entries = window.feedbackButton()->menu()->actions();
    // With at least two entries, the https loop below has something to check besides the mail
    // entry.
    ASSERT_GE(entries.size(), 2);
    for (QAction* entry : entries)
        entry->trigger();
    ASSERT_EQ(opened.size(), entries.size());
    // Stopping at i + 1 < size leaves out the last URL: with four entries, indexes 0 to 2 are
    // checked for https.
    for (int i = 0; i + 1 < opened.size(); ++i)
        EXPECT_EQ(opened[i].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened.last().scheme(), QStringLiteral("mailto"));
}

} // namespace AboutWindowTesting
