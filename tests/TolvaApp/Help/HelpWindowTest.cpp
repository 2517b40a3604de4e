// The help window opens only its own pages; links open outside or scroll it, never navigate it elsewhere.
#include "Tolva/Help/HelpPages.h"
#include "Tolva/Help/HelpWindow.h"
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Shell/WindowScenes.h"

#include "Support/TemporaryHome.h"

#include "TolvaCore/Foundation/CoreLabels.h"

#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace HelpWindowTesting {

using namespace Tolva;
using Action = HelpPages::LinkAction;

TEST(HelpLinks, WebAndMailOpenOutsideAnchorsScrollAndEverythingElseIsRefused)
{
    // QUrl lowercases the scheme, so the upper-case address counts as https. A scheme alone is not
    // enough: the https link without a host and the mailto without an address are refused. A
    // fragment scrolls when it stands alone; "../secret.html#x" also has a path and is refused.
    const std::pair<const char*, Action> table[] = {
        {"https://tolva.org/community", Action::openOutside},
        {"http://example.org/a?b=c#d", Action::openOutside},
        {"HTTPS://EXAMPLE.ORG/", Action::openOutside},
        {"mailto:help@tolva.org", Action::openOutside},
        {"#settings", Action::scrollInside},
        {"file:///etc/passwd", Action::refuse},
        {"javascript:alert(1)", Action::refuse},
        {"ftp://example.org/x", Action::refuse},
        {"acknowledgements.html", Action::refuse},
        {"../secret.html#x", Action::refuse},
        {"qrc:/help/tips.html", Action::refuse},
        {"https:///nohost", Action::refuse},
        {"mailto:", Action::refuse},
        {"tel:+123", Action::refuse},
    };
    for (const auto& [link, expected] : table)
        EXPECT_EQ(HelpPages::actionFor(QUrl(QString::fromLatin1(link))), expected) << link;
}

TEST(HelpPagesOffered, OnlyTheGuideAndTheAcknowledgementsOpenWithTheTintWrittenIn)
{
    // Names are given without an extension. The color is passed as fractions and must come out in
    // the page as whole numbers from 0 to 255.
    for (const char* name : {"tips", "acknowledgements"}) {
        const auto page = HelpPages::html(QString::fromLatin1(name), QColor::fromRgbF(1.0f, 0.5f, 0.0f));
        ASSERT_TRUE(page) << name;
        // The search text leaves the bracket open, so it finds the placeholder whatever follows
        // the name.
        EXPECT_FALSE(page->contains(QStringLiteral("var(--tint")));
        EXPECT_TRUE(page->contains(QStringLiteral("rgb(255, 128, 0)"))) << name; // 0.5 rounds to 128
        EXPECT_TRUE(page->contains(QStringLiteral("rgba(255, 128, 0, 0.12)"))) << name;
    }
    // Lookup is exact: an extension, a path, an empty name or a different case gives no page at
    // all rather than a nearby match.
    for (const char* name : {"tips.html", "../tips", "strings/en/About", "", "TIPS"})
        EXPECT_FALSE(HelpPages::html(QString::fromLatin1(name), Qt::red)) << name;
}

TEST(HelpWindowLinks, ALinkOpensOutsideOrScrollsTheViewButNeverNavigatesIt)
{
    TestSupport::TemporaryHome home;
    QList<QUrl> opened;
    // The caller owns the window that make returns, and the result can be null, so it is held in a
    // unique_ptr and asserted before use.
    std::unique_ptr<HelpWindow> window(HelpWindow::make(QStringLiteral("tips"), QStringLiteral("Guide"), [&opened](const QUrl& link) { opened << link; }));
    ASSERT_TRUE(window);
    // The scroll check further down needs a page taller than the view. In a view tall enough for
    // the whole page the scroll bar would have no range and stay at 0.
    window->resize(360, 300);
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Guide"));
    EXPECT_EQ(window->minimumSize(), QSize(360, 300));
    EXPECT_EQ(window->maximumSize(), QSize(800, 1200));
    // Kept to compare after the links are followed: neither the opened link nor the refused one
    // may change the document.
    const QString shown = window->browser()->toHtml();
    window->follow(QUrl(QStringLiteral("https://tolva.org/community")));
    window->follow(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://tolva.org/community"))}));
    EXPECT_EQ(window->browser()->toHtml(), shown);
    // QTextBrowser sets its source when it loads a document by URL, so an empty source shows that
    // following the links loaded none.
    EXPECT_TRUE(window->browser()->source().isEmpty());
    window->follow(QUrl(QStringLiteral("#settings")));
    EXPECT_GT(window->browser()->verticalScrollBar()->value(), 0);
    // The anchor was handled inside the window: the list still holds only the web link from
    // before.
    EXPECT_EQ(opened.size(), 1);
}

TEST(HelpWindowMenu, TheGuideOpensOnceAndAnUnknownPageOpensNothing)
{
    TestSupport::TemporaryHome home;
    WindowScenes windows;
    // The factory passes on the null that make gives for a page it does not offer, so the scene
    // has no widget to show.
    windows.setFactory(QStringLiteral("HelpWeb"), [](const QVariantMap& userInfo) -> QWidget* {
        return HelpWindow::make(userInfo.value(QStringLiteral("resourceName")).toString(), userInfo.value(QStringLiteral("title")).toString());
    });
    MenuActions::Services services;
    services.windows = &windows;
    MenuActions actions(services);
    ASSERT_TRUE(actions.answers(MenuCommand::openTolvaGuide));
    actions.perform(MenuCommand::openTolvaGuide);
    actions.perform(MenuCommand::openTolvaGuide);
    actions.perform(MenuCommand::openAcknowledgements);
    const QList<QWidget*> open = windows.windows(QStringLiteral("HelpWeb"));
    // Three commands give two windows. Both pages share one configuration, so a window is matched
    // by its page too: the second guide request finds the first window, while the acknowledgements
    // get their own.
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(qobject_cast<HelpWindow*>(open[0])->resourceName(), QStringLiteral("tips"));
    // Here the scene is asked for by its full, lower-case identifier and not through a menu
    // command, so the page name comes straight from the caller. It must yield null and leave the
    // count at 2.
    EXPECT_EQ(windows.open(CoreLabels::reverseDomainPrefix() + QStringLiteral(".helpweb"), {{QStringLiteral("resourceName"), QStringLiteral("../../etc/passwd")}}), nullptr);
    EXPECT_EQ(windows.windows(QStringLiteral("HelpWeb")).size(), 2);
}

} // namespace HelpWindowTesting
