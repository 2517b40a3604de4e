#pragma once

class QLabel;
class QWidget;

namespace Tolva {

// The editor's theme for a host and everything in it: the current theme, or Dark Gray when the current
// one is dark; the problem label in its destructive colour. Main thread only.
void applyEditorLook(QWidget& host, QLabel* problems);

} // namespace Tolva
