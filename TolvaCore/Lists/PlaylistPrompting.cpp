/*
 * Implements prompts that show nothing: a text prompt is answered before the call returns, and
 * failure messages are dropped.
 */
#include "TolvaCore/Lists/PlaylistPrompting.h"

namespace Tolva {

namespace {

class SilentPrompting final : public PlaylistPrompting {
public:
    void askForText(const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        // Calling an empty std::function would throw.
        if (answer)
            answer(std::nullopt);
    }
    void offerFile(const QString&) override {}
    void showFailure(const QString&) override {}
};

} // namespace

std::shared_ptr<PlaylistPrompting> PlaylistPrompting::silent()
{
    return std::make_shared<SilentPrompting>();
}

} // namespace Tolva
