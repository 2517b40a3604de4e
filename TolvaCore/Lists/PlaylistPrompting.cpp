#include "TolvaCore/Lists/PlaylistPrompting.h"

#include <atomic>

namespace Tolva {

namespace {

class SilentPrompting final : public PlaylistPrompting {
public:
    void askForText(const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        if (answer)
            answer(std::nullopt);
    }
    void offerFile(const QString&) override {}
    void showFailure(const QString&) override {}
};

std::atomic<PlaylistPrompting*> installed{nullptr};

} // namespace

PlaylistPrompting& PlaylistPrompting::shared()
{
    static SilentPrompting silent;
    PlaylistPrompting* prompter = installed.load();
    return prompter ? *prompter : silent;
}

void PlaylistPrompting::install(PlaylistPrompting* prompter)
{
    installed.store(prompter);
}

} // namespace Tolva
