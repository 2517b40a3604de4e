#pragma once

#include "Tolva/Browse/Search/SearchPullTransition.h"

#include <QObject>
#include <QTimer>

class QAbstractScrollArea;

namespace Tolva {

// Pull-to-search for a pointer: scrolling up past the top of a list pulls it, by the wheel's distance;
// the pull ends when the wheel's gesture ends (a touchpad says so) or when it rests for a moment (a
// mouse wheel does not). Nothing of the list itself moves: the search shows the pull. The timer runs
// only while a pull lasts. GUI thread.
class SearchPullDriver : public QObject {
    Q_OBJECT
public:
    // How long a wheel rests before its pull counts as let go.
    static constexpr int restMilliseconds = 160;

    SearchPullDriver(QAbstractScrollArea* area, SearchPullTransition::Presentation presentation);

    const SearchPullTransition& transition() const { return transition_; }
    double pull() const { return pull_; }
    // The pull is let go now (the rest timer's end).
    void letGo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool atTop() const;

    QAbstractScrollArea* area_;
    SearchPullTransition transition_;
    double pull_ = 0.0;
    QTimer rest_;
};

} // namespace Tolva
