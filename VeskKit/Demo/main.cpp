// A small window that exercises the pane and modal kit: push panes from a list, pan back and forth with
// the mouse or a trackpad, close panes, open stacked cards, page through a pager. Not installed.
//
//   VeskKitDemo [--panes N] [--scenario push|pan|cards|pager] [--slow FACTOR] [--grab FILE [--grab-after MS]]

#include "VeskKit/Bar/NavigationItem.h"
#include "VeskKit/Bar/Symbols.h"
#include "VeskKit/Modal/CardModalViewController.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneAttachments.h"
#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Paging/PagedContainerViewController.h"

#include "VeskKitCoreUI/ViewPinning.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace VeskKit;

namespace {

// The demo's window. It is filled by the pane controller and, being a
// ModalSupportingViewController, can also be the host that cards are presented on.
class DemoRoot : public ModalSupportingViewController {
public:
    DemoRoot()
    {
        setWindowTitle(QStringLiteral("VeskKit demo"));
        panes = new PaneNavigationController(this);
        VeskKitCore::pinToSuperview(panes);
    }
    PaneNavigationController* panes = nullptr;
};

// Builds a card but does not show it; the caller decides on the host and calls present(). The
// content has no parent here and is handed over to the card.
CardModalViewController* makeCard(const QString& title, const QString& text)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 28, 28, 28);
    auto* heading = new QLabel(title);
    QFont font = heading->font();
    font.setPixelSize(22);
    font.setBold(true);
    heading->setFont(font);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(body);
    // The card's layout takes the larger of size hint and minimum size, so this sets a floor of
    // 420 × 220. A width of 420 also lies inside the 320 to 560 that a card allows.
    content->setMinimumSize(420, 220);
    auto* card = new CardModalViewController(content);
    // The card's constructor leaves its close button hidden, so each user of it has to turn it on.
    card->dismissButton()->show();
    return card;
}

// Declared ahead because the library's click handler calls it before its definition.
QWidget* makeAlbum(PaneNavigationController* panes, QWidget* root, int number);

QWidget* makeLibrary(PaneNavigationController* panes, QWidget* root)
{
    auto* list = new QListWidget;
    list->setWindowTitle(QStringLiteral("Albums"));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 1; i <= 40; ++i)
        list->addItem(QStringLiteral("Album %1").arg(i));
    // With the list as context object the connection ends when the list is destroyed. The panes
    // and the root are captured as plain pointers and have to outlive it.
    QObject::connect(list, &QListWidget::itemActivated, list, [panes, root, list](QListWidgetItem* item) {
        // The position is looked up at click time, since the list may not be at a fixed place. If
        // the list is not among the panes, the origin keeps its former value.
        if (auto index = panes->index(list))
            panes->programmaticPushOriginIndex = *index;
        // Rows count from 0 and albums from 1, so row 6 opens album 7.
        panes->pushViewController(makeAlbum(panes, root, list->row(item) + 1), true);
    });
    // Forwards one signal to the other, so that the push handler above serves both clicks and the
    // keyboard.
    QObject::connect(list, &QListWidget::itemClicked, list, &QListWidget::itemActivated);
    return list;
}

// Makes a long list whose clicks push a further album, so the demo can go as deep as wanted. The
// next number is number * 100 + 1: album 7 leads to 701. The recursion happens inside the click
// handler, so one album is built per click.
QWidget* makeAlbum(PaneNavigationController* panes, QWidget* root, int number)
{
    auto* list = new QListWidget;
    list->setWindowTitle(QStringLiteral("Album %1").arg(number));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 1; i <= 500; ++i)
        list->addItem(QStringLiteral("%1. Song %2 of album %3").arg(i).arg(i).arg(number));
    NavigationItem* item = navigationItem(list);
    item->setRightBarButtonItems({BarButtonItem::withIcon(symbolIcon(QStringLiteral("plus"), Qt::black), QStringLiteral("Card"), [root] {
        auto* card = makeCard(QStringLiteral("A card"), QStringLiteral("Press Escape or the close button. Open another card above it with the button below."));
        auto* more = new QPushButton(QStringLiteral("Stack another card"));
        // The card can be dismissed and destroyed while the button's handler still refers to it;
        // the guarded pointer then reads null and the click does nothing.
        QPointer<CardModalViewController> guard = card;
        QObject::connect(more, &QPushButton::clicked, more, [guard] {
            // Presenting with a card as host is what makes the new one stacked: it then adds no
            // dimming of its own.
            if (guard)
                makeCard(QStringLiteral("Stacked"), QStringLiteral("The card below slid up out of the way."))->present(guard);
        });
        // Added before present(), because the opening animation shows a picture of the card taken
        // at that moment.
        card->setBottomBarView(more);
        // The cast is unchecked and holds because main() passes its DemoRoot as root. Any other
        // caller must also pass a ModalSupportingViewController.
        card->present(static_cast<ModalSupportingViewController*>(root));
    })});
    QObject::connect(list, &QListWidget::itemClicked, list, [panes, list, root, number](QListWidgetItem*) {
        if (auto index = panes->index(list))
            panes->programmaticPushOriginIndex = *index;
        panes->pushViewController(makeAlbum(panes, root, number * 100 + 1), true);
    });
    // Runs once control is back in the event loop. The callers push the list in the same statement
    // that creates it, so by then it sits in a pane and can have a configuration; the null check
    // covers the case where it has none.
    QTimer::singleShot(0, list, [list] {
        if (PaneConfiguration* configuration = paneConfiguration(list)) {
            configuration->setUsesLargeTitle(true);
            configuration->setNavigationBarBackgroundColor(QColor(245, 245, 247));
            configuration->setShowsNavigationBarBackground(true);
        }
    });
    return list;
}

QWidget* makePager()
{
    auto* pager = new PagedContainerViewController;
    pager->setWindowTitle(QStringLiteral("Pager"));
    std::vector<QWidget*> pages;
    for (int i = 1; i <= 4; ++i) {
        auto* page = new QLabel(QStringLiteral("Page %1").arg(i));
        page->setAlignment(Qt::AlignCenter);
        // The hues are 70, 140, 210 and 280, so neighbouring pages are easy to tell apart while
        // swiping.
        page->setStyleSheet(QStringLiteral("background: hsl(%1, 60%, 85%); font-size: 28px;").arg(i * 70));
        page->setWindowTitle(QStringLiteral("Page %1").arg(i));
        pages.push_back(page);
    }
    pager->setSingleColumn(false);
    // The pages are handed over after the pager has been pushed. The vector is copied into the
    // lambda because the local one is gone by then, and the pager as context cancels the call if
    // it is destroyed first.
    QTimer::singleShot(0, pager, [pager, pages] { pager->setControllers(pages); });
    return pager;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the first widget. Being declared before root, it is also destroyed after
    // it.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("panes"), QStringLiteral("Panes per screen."), QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("scenario"), QStringLiteral("push, pan, cards or pager."), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("grab"), QStringLiteral("Save the window to FILE and quit."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("grab-after"), QStringLiteral("Milliseconds before the grab."), QStringLiteral("MS"), QStringLiteral("2500")});
    parser.addOption({QStringLiteral("slow"), QStringLiteral("Multiplies every animation's duration."), QStringLiteral("FACTOR"), QStringLiteral("1")});
    parser.process(app);

    // Set before anything is pushed or presented, so that all the demo's animations run at the
    // same speed. A factor of 2 makes them last twice as long.
    setAnimationDurationScale(parser.value(QStringLiteral("slow")).toDouble());
    DemoRoot root;
    root.resize(1100, 720);
    PaneNavigationController* panes = root.panes;
    panes->setPanesPerScreen(parser.value(QStringLiteral("panes")).toInt());
    panes->setFirstPaneFullWidth(false);
    panes->pushViewController(makeLibrary(panes, &root), false);
    root.show();

    const QString scenario = parser.value(QStringLiteral("scenario"));
    // Capturing main()'s locals by reference works because app.exec() below keeps this stack frame
    // alive while the timer can fire.
    QTimer::singleShot(300, &root, [&] {
        // Builds a stack of three: the library at index 0, album 7 at 1 and album 701 at 2. Each
        // origin index names the pane the push starts from. The pan scenario needs these panes to
        // have something to go back to.
        if (scenario == QLatin1String("push") || scenario == QLatin1String("pan") || scenario == QLatin1String("cards")) {
            panes->programmaticPushOriginIndex = 0;
            panes->pushViewController(makeAlbum(panes, &root, 7), false);
            panes->programmaticPushOriginIndex = 1;
            panes->pushViewController(makeAlbum(panes, &root, 701), false);
        }
        if (scenario == QLatin1String("pan")) {
            // Let the new panes take their settings first, then hold a pan halfway back.
            QTimer::singleShot(200, panes, [panes] {
                panes->panBegan(0.0);
                // Half the width of one pane: 550 for a controller 1100 wide with one pane per
                // screen, 275 with two. The pan is not ended, so the halfway state stays on screen
                // for a grab.
                panes->panChanged(panes->width() / (2.0 * panes->panesPerScreen()));
            });
        }
        if (scenario == QLatin1String("cards")) {
            auto* lower = makeCard(QStringLiteral("A card"), QStringLiteral("The lower card."));
            lower->present(&root);
            // At normal speed the lower card's opening spring of 0.64 s is over after 900 ms, so
            // the second card meets a card at rest.
            QTimer::singleShot(900, &root, [lower] {
                makeCard(QStringLiteral("Stacked"), QStringLiteral("The card below slid up out of the way."))->present(lower);
            });
        }
        if (scenario == QLatin1String("pager"))
            panes->pushViewController(makePager(), false);
    });
    if (parser.isSet(QStringLiteral("grab"))) {
        const QString file = parser.value(QStringLiteral("grab"));
        // The default of 2500 ms leaves time for the longest scenario, whose second card starts at
        // 300 + 900 = 1200 ms. The file name is captured by value because it goes out of scope
        // before the timer fires.
        QTimer::singleShot(parser.value(QStringLiteral("grab-after")).toInt(), &root, [&root, file] {
            root.grab().save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
