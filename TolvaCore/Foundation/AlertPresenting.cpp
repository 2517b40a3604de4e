/*
 * Spares callers the null check on their presenter; a dropped alert isn't kept for later.
 */
#include "TolvaCore/Foundation/AlertPresenting.h"

namespace Tolva {

void presentAlert(AlertPresenting* alerts, const AlertDescription& alert)
{
    if (alerts)
        alerts->presentOnTop(alert);
}

} // namespace Tolva
