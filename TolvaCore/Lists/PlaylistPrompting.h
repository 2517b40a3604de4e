#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

// The playlist prompts the program shows for the playlists helper: a text prompt (new playlist, new
// name) and the offer to save or share an exported file. Plain button alerts go through AlertPresenting.
// The program makes its implementation at launch and hands it to the playlists helper; `silent()` answers
// text prompts as cancelled and offers no exported file.
class PlaylistPrompting {
public:
    struct TextPrompt {
        QString title;
        QString placeholder;
        QString text;         // shown at first
        QString confirmTitle; // the default button
        QString cancelTitle;
    };

    virtual ~PlaylistPrompting() = default;

    // Main thread. The answer (main thread) is the text on confirmation, none on cancel.
    virtual void askForText(const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer) = 0;
    // Main thread: offer the written file to be saved elsewhere or shared.
    virtual void offerFile(const QString& path) = 0;
    // Main thread: an action the user took failed.
    virtual void showFailure(const QString& message) = 0;

    static std::shared_ptr<PlaylistPrompting> silent();
};

} // namespace Tolva
