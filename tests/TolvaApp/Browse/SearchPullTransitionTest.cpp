// Pulling down past the top opens the search only when pulled far enough and let go.
#include "Tolva/Browse/Search/SearchPullDriver.h"
#include "Tolva/Browse/Search/SearchPullTransition.h"

#include <QCoreApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Tolva;
using Cue = SearchPullTransition::Cue;

struct Recorder {
    bool presented = false;
    std::vector<double> progress;
    std::vector<Cue> cues;
    int presents = 0;
    int scrims = 0;

    SearchPullTransition::Presentation presentation()
    {
        return {[this] { return presented; }, [this](double value) { progress.push_back(value); },
                [this] {
                    ++presents;
                    presented = true;
                },
                [this] { ++scrims; }, [this](Cue cue) { cues.push_back(cue); }};
    }
};

TEST(SearchPullTransitionTest, ThePullDrivesTheProgressAndArmsTheSearchPastItsDistance)
{
    Recorder recorder;
    SearchPullTransition pull(recorder.presentation());
    EXPECT_EQ(SearchPullTransition::normalisedOffset(0), 24.0);
    struct Step {
        double offset;
        double progress;
        bool armed;
        std::vector<Cue> cues; // all so far
    };
    const Step steps[] = {
        {24, 0.0, false, {}},
        {0, 0.0, false, {}},
        {-26, 0.5, false, {}},
        {-52, 1.0, true, {Cue::medium}},
        {-70, 1.0, true, {Cue::medium}},
        {-40, 40.0 / 52.0, false, {Cue::medium, Cue::light}},
        {-60, 1.0, true, {Cue::medium, Cue::light, Cue::medium}},
    };
    for (const Step& step : steps) {
        pull.scrolled(step.offset);
        EXPECT_DOUBLE_EQ(recorder.progress.back(), step.progress) << step.offset;
        EXPECT_EQ(pull.isArmed(), step.armed) << step.offset;
        EXPECT_EQ(recorder.cues, step.cues) << step.offset;
        EXPECT_TRUE(pull.isInSession());
    }
    // Let go while armed: the search opens; the session ends with the light cue of disarming.
    pull.endedDragging(-60, false);
    EXPECT_EQ(recorder.presents, 1);
    EXPECT_FALSE(pull.isInSession());
    EXPECT_FALSE(pull.isArmed());
    EXPECT_EQ(recorder.cues.back(), Cue::light);
    EXPECT_EQ(recorder.scrims, 0);

    // While the search shows, pulls change nothing.
    const std::size_t reported = recorder.progress.size();
    pull.scrolled(-80);
    EXPECT_EQ(recorder.progress.size(), reported);
    EXPECT_FALSE(pull.isInSession());
}

TEST(SearchPullTransitionTest, LettingGoShortOfTheDistanceOrGlidingBackOpensNothing)
{
    Recorder recorder;
    SearchPullTransition pull(recorder.presentation());
    pull.scrolled(-40);
    pull.endedDragging(-40, true);
    EXPECT_EQ(recorder.presents, 0);
    EXPECT_TRUE(pull.isInSession());
    // The glide goes on moving the search while it had progress.
    pull.scrolled(-10);
    EXPECT_DOUBLE_EQ(recorder.progress.back(), 10.0 / 52.0);
    pull.scrolled(30);
    EXPECT_DOUBLE_EQ(recorder.progress.back(), 0.0);
    pull.endedGliding();
    EXPECT_FALSE(pull.isInSession());
    EXPECT_EQ(recorder.scrims, 1);
    EXPECT_TRUE(recorder.cues.empty());

    // A glide that began without progress is ignored: the bounce of a list does not move the search.
    const std::size_t reported = recorder.progress.size();
    pull.scrolled(100);
    pull.endedDragging(100, true);
    pull.scrolled(-30);
    EXPECT_EQ(recorder.progress.size(), reported + 1);
    pull.endedGliding();
    EXPECT_EQ(recorder.presents, 0);
}

QWheelEvent wheel(QPoint pixels, QPoint angle, Qt::ScrollPhase phase)
{
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
}

TEST(SearchPullDriverTest, ScrollingUpPastTheTopPullsAndTheGesturesEndLetsGo)
{
    QListView list;
    QStringListModel model;
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QString::number(i);
    model.setStringList(rows);
    list.setModel(&model);
    list.resize(300, 200);
    list.show();
    QCoreApplication::processEvents();
    Recorder recorder;
    SearchPullDriver driver(&list, recorder.presentation());
    const auto send = [&list](QWheelEvent event) { QCoreApplication::sendEvent(list.viewport(), &event); };

    // Away from the top the wheel scrolls the list and pulls nothing.
    list.verticalScrollBar()->setValue(50);
    send(wheel({0, 30}, {0, 90}, Qt::ScrollUpdate));
    EXPECT_EQ(driver.pull(), 0.0);
    EXPECT_TRUE(recorder.progress.empty());

    list.verticalScrollBar()->setValue(0);
    send(wheel({0, 30}, {0, 90}, Qt::ScrollUpdate));
    EXPECT_DOUBLE_EQ(recorder.progress.back(), 6.0 / 52.0);
    EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    send(wheel({0, 50}, {0, 150}, Qt::ScrollUpdate));
    EXPECT_DOUBLE_EQ(recorder.progress.back(), 1.0);
    EXPECT_TRUE(driver.transition().isArmed());
    send(wheel({}, {}, Qt::ScrollEnd));
    EXPECT_EQ(recorder.presents, 1);
    EXPECT_FALSE(driver.transition().isInSession());
    EXPECT_EQ(driver.pull(), 0.0);

    // A mouse wheel's notches, let go short of the distance: nothing opens and the search falls back.
    recorder.presented = false;
    send(wheel({}, {0, 120}, Qt::NoScrollPhase));
    send(wheel({}, {0, 120}, Qt::NoScrollPhase));
    EXPECT_DOUBLE_EQ(recorder.progress.back(), 16.0 / 52.0);
    driver.letGo();
    EXPECT_EQ(recorder.presents, 1);
    EXPECT_DOUBLE_EQ(recorder.progress.back(), 0.0);
    EXPECT_FALSE(driver.transition().isInSession());
}

} // namespace
