/*
 * Leads the user through a chain of alerts, one letter per alert, and stores a setting when the
 * letters picked contain a fixed code. Each letter button advances the shared run and calls
 * present again, until the sets are used up and complete checks the text.
 */
#include "Tolva/Detail/LetterChoices.h"

#include "TolvaCore/Foundation/AlertPresenting.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva::LetterChoices {

namespace {
const QString& code()
{
    static const QString text = QStringLiteral("KVRZN");
    return text;
}
} // namespace

void present(const std::shared_ptr<Run>& run)
{
    const auto alerts = run->alerts.lock();
    if (!alerts)
        return;
    // Without any letter sets this already holds on the first call, so no letter alert appears.
    if (run->step >= static_cast<int>(run->letterSets.size())) {
        complete(*run);
        return;
    }
    using Style = AlertDescription::Button::Style;
    AlertDescription alert{QStringLiteral("?"), QString(), {}};
    for (const QString& letter : run->letterSets[static_cast<std::size_t>(run->step)])
        alert.buttons.push_back({letter, Style::standard, [run, letter] {
                                     run->typed += letter;
                                     run->step += 1;
                                     present(run);
                                 }});
    alert.buttons.push_back({VeskKitCore::localizedString(QStringLiteral("Cancel")), Style::cancel, {}});
    alerts->presentOnTop(alert);
}

void complete(const Run& run)
{
    const auto alerts = run.alerts.lock();
    // The code may stand anywhere in the text, but unbroken and in the same case.
    if (!alerts || !run.typed.contains(code(), Qt::CaseSensitive))
        return;
    VeskKitCore::Defaults::setBool(true, VeskKitCore::Defaults::Key(QStringLiteral("permanentlyDisableFeedbackButton")));
    alerts->presentOnTop({QStringLiteral("Boom"), QString(), {{QStringLiteral("Yes"), AlertDescription::Button::Style::cancel, {}}}});
}

} // namespace Tolva::LetterChoices
