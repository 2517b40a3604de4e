#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Tolva {

// The playlist prompts the program shows for the playlists helper: a text prompt (new playlist, new
// name) and the offer to save or share an exported file. Plain button alerts go through AlertPresenting.
// The program installs its implementation at launch; until then text prompts answer as cancelled and
// exported files are not offered.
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

    static PlaylistPrompting& shared();
    // nullptr goes back to the silent default. The prompter must outlive its installation.
    static void install(PlaylistPrompting* prompter);
};

} // namespace Tolva
