#pragma once

#include <QStringList>

#include <memory>
#include <vector>

namespace Tolva {
class AlertPresenting;
}

namespace Tolva::LetterChoices {

// One run of letter alerts: each alert offers the letters of one set; the letters chosen make a text.
// A text holding the feedback code stores "permanentlyDisableFeedbackButton" (which nothing reads) and
// says so. Cancel ends the run with nothing stored. Alerts go through the run's presenter (held weakly,
// as its alerts' buttons hold the run); once it is gone nothing is offered and nothing stored.
struct Run {
    std::weak_ptr<AlertPresenting> alerts;
    std::vector<QStringList> letterSets;
    int step = 0;
    QString typed;
};

void present(const std::shared_ptr<Run>& run);
void complete(const Run& run);

} // namespace Tolva::LetterChoices
