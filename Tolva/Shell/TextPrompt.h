#pragma once

#include <QString>

#include <functional>

class QInputDialog;
class QWidget;

namespace Tolva::TextPrompt {

// What a one-line question says; each text is a key of the "Multipeer" table.
struct Texts {
    QString title;
    QString message;
    QString invalid; // shown in place of the message when the text given was refused
    QString accept;  // the button that gives the text
};

// Asks for one line of text, window-modal over `parent` and without waiting. `take` gets the text given
// and answers whether it was taken; a text it refuses asks again, kept for mending, under `invalid`.
// Returns the dialog, which deletes itself once closed for good. GUI thread.
QInputDialog* open(QWidget* parent, const Texts& texts, const QString& initial, std::function<bool(const QString&)> take);

} // namespace Tolva::TextPrompt
