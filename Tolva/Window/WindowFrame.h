#pragma once

class QWidget;

namespace Tolva::WindowFrame {

// The main window's size and place are kept across launches: `restore` puts a window where the last quit
// left it (a first launch gets the default size), `store` notes where it is now. GUI thread.
void restore(QWidget& window);
void store(const QWidget& window);

} // namespace Tolva::WindowFrame
