#pragma once

#include <QStringList>

#include <memory>
#include <vector>

namespace Tolva::LetterChoices {

// One run of letter alerts: each alert offers the letters of one set; the letters chosen make a text.
// A text holding the feedback code stores "permanentlyDisableFeedbackButton" (which nothing reads) and
// says so. Cancel ends the run with nothing stored. Alerts go through AlertPresenting.
struct Run {
    std::vector<QStringList> letterSets;
    int step = 0;
    QString typed;
};

void present(const std::shared_ptr<Run>& run);
void complete(const QString& typed);

} // namespace Tolva::LetterChoices
