// Each window request opens its window once and brings it forward again; a factory that makes none opens nothing.
#include "Tolva/Shell/WindowScenes.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Tolva::WindowScenes;

// Factories are registered under a configuration name such as About, while windows are asked for
// by a request identifier such as org.tolva.about. The counter tells a reused window from a newly
// made one.
TEST(WindowScenesTest, EachRequestOpensItsWindowOnceAndAgainBringsItForward)
{
    WindowScenes scenes;
    int made = 0;
    scenes.setFactory(QStringLiteral("About"), [&](const QVariantMap&) {
        ++made;
        return new QWidget;
    });
    QWidget* about = scenes.open(QStringLiteral("org.tolva.about"));
    EXPECT_EQ(scenes.open(QStringLiteral("org.tolva.about")), about);
    EXPECT_EQ(made, 1);
    // A configuration without a factory still gets a titled window.
    QWidget* equaliser = scenes.open(QStringLiteral("org.tolva.equalizer"));
    EXPECT_EQ(equaliser->windowTitle(), QStringLiteral("Equalizer"));
    // Closed windows are forgotten.
    about->close();
    // No event loop runs here, so deferred deletions are delivered by hand. Without this the
    // closed window could still exist when the next request comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    scenes.open(QStringLiteral("org.tolva.about"));
    EXPECT_EQ(made, 2);
}

// Requests of one kind are told apart by what they carry. Song identifiers match in any order, so
// a, b and b, a share a window while a alone gets a second, which makes two. Help windows are told
// apart by their resource name.
TEST(WindowScenesTest, GetInfoAndHelpWindowsServeTheirOwnRequests)
{
    WindowScenes scenes;
    const auto ids = [](QStringList list) { return QVariantMap{{QStringLiteral("songIdentifiers"), list}}; };
    QWidget* first = scenes.open(QStringLiteral("org.tolva.getinfo"), ids({"a", "b"}));
    EXPECT_EQ(scenes.open(QStringLiteral("org.tolva.getinfo"), ids({"b", "a"})), first);
    EXPECT_NE(scenes.open(QStringLiteral("org.tolva.getinfo"), ids({"a"})), first);
    EXPECT_EQ(scenes.windows(QStringLiteral("GetInfo")).size(), 2);

    const auto page = [](const char* name) { return QVariantMap{{QStringLiteral("resourceName"), QString::fromLatin1(name)}}; };
    QWidget* tips = scenes.open(QStringLiteral("org.tolva.helpweb"), page("tips"));
    EXPECT_EQ(scenes.open(QStringLiteral("org.tolva.helpweb"), page("tips")), tips);
    EXPECT_NE(scenes.open(QStringLiteral("org.tolva.helpweb"), page("acknowledgements")), tips);
}

// A null result from the factory is passed on to the caller and is not listed among the open
// windows, so callers of open() must allow for null.
TEST(WindowScenesTest, AFactoryThatMakesNoWindowOpensNothing)
{
    WindowScenes scenes;
    scenes.setFactory(QStringLiteral("GetInfo"), [](const QVariantMap&) -> QWidget* { return nullptr; });
    EXPECT_EQ(scenes.open(QStringLiteral("org.tolva.getinfo")), nullptr);
    EXPECT_TRUE(scenes.windows(QStringLiteral("GetInfo")).isEmpty());
}

} // namespace
