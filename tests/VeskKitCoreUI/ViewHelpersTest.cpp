// View helpers: hierarchy checks, emptied layouts, styled text as plain text, images fading in.
#include "VeskKitCoreUI/FadeTransition.h"
#include "VeskKitCoreUI/ViewHelpers.h"

#include "Support/EventLoop.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace VeskKitCore;

// Small widgets are built, passed to one helper each, and then read back through plain Qt getters.
// Two of the effects come later than the call: removed views are deleted by the event loop, and a
// fading snapshot disappears only after its duration. Those tests therefore check the immediate
// state first and then run events before checking the end state.
TEST(ViewHelpers, ViewIsInHierarchyWhenItHasAParent)
{
    QWidget parent;
    auto* child = new QWidget(&parent);
    EXPECT_TRUE(isViewInHierarchy(child));
    EXPECT_FALSE(isViewInHierarchy(&parent));
    EXPECT_FALSE(isViewInHierarchy(nullptr));
}

TEST(ViewHelpers, RemoveAllSubviewsEmptiesTheLayout)
{
    QWidget container;
    auto* layout = new QHBoxLayout(&container);
    QPointer<QWidget> first = new QLabel(QStringLiteral("a"));
    layout->addWidget(first);
    layout->addWidget(new QLabel(QStringLiteral("b")));
    layout->addStretch();
    removeAllSubviews(layout);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_TRUE(first->isHidden());
    // deleteLater() takes effect only when a DeferredDelete event is delivered, and no event loop
    // runs here, so the test flushes those events itself. Until then the label is hidden but still
    // alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST(ViewHelpers, StyledTextGoesIntoALabelAsPlainText)
{
    QLabel label;
    StyledText text{QStringLiteral("<b>Live</b>"), QFont(), 2.0, QColor(Qt::red)};
    applyStyledText(&label, text);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The tags stay visible as typed; a label that guessed the format would render them as bold
    // text.
    EXPECT_EQ(label.text(), "<b>Live</b>");
    EXPECT_EQ(label.font().letterSpacing(), 2.0);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST(ViewHelpers, SetImageFadesTheOldLookOut)
{
    QLabel label;
    label.resize(20, 20);
    label.show();
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::green);
    setImage(&label, image, 0.05);
    EXPECT_EQ(label.pixmap().toImage().pixelColor(5, 5), QColor(Qt::green));
    ASSERT_EQ(label.findChildren<QLabel*>().size(), 1); // the fading snapshot
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return label.findChildren<QLabel*>().isEmpty(); }));

    // A label that was never shown gets its image at once, with no snapshot.
    QLabel hidden;
    setImage(&hidden, image, 0.16);
    EXPECT_TRUE(hidden.findChildren<QLabel*>().isEmpty());
    EXPECT_FALSE(hidden.pixmap().isNull());
}
