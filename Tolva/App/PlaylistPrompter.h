#pragma once

#include "TolvaCore/Lists/PlaylistPrompting.h"

#include <QPointer>
#include <QWidget>

namespace Tolva {

// The playlist prompts as desktop dialogs over the main window: a text dialog, a "Save As" dialog for
// an exported playlist, and an error box.
class PlaylistPrompter final : public PlaylistPrompting {
public:
    void setParentWindow(QWidget* window) { window_ = window; }

    void askForText(const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer) override;
    void offerFile(const QString& path) override;
    void showFailure(const QString& message) override;

private:
    QPointer<QWidget> window_;
};

} // namespace Tolva
