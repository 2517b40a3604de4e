#include "TolvaCore/Foundation/AlertPresenting.h"

#include "TolvaCore/Foundation/InstalledService.h"

namespace Tolva {

namespace {
class DroppingPresenter final : public AlertPresenting {
public:
    void presentOnTop(const AlertDescription&) override {}
};
} // namespace

AlertPresenting& AlertPresenting::shared()
{
    static DroppingPresenter dropping;
    return InstalledService<AlertPresenting>::orFallback(dropping);
}

void AlertPresenting::install(AlertPresenting* presenter)
{
    InstalledService<AlertPresenting>::install(presenter);
}

} // namespace Tolva
