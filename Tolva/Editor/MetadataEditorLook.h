#pragma once

class QLabel;
class QWidget;

namespace Tolva {

// The current theme's colours for an editor host and everything in it; the problem label in the
// theme's destructive colour. Main thread only.
void applyEditorLook(QWidget& host, QLabel* problems);

} // namespace Tolva
