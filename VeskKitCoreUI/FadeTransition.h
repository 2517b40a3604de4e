#pragma once

class QImage;
class QLabel;
class QWidget;

namespace VeskKitCore {

// Call just before changing what the widget shows: its present look is laid over it and fades out over
// the duration (seconds), so the old content cross-fades into the new. Nothing for a hidden widget or a
// duration of 0.
void addFadeTransition(QWidget* widget, double duration);

// Sets the label's image with a fade of the duration (the screens use 0.16 s, the shared cells 0.12 s).
void setImage(QLabel* label, const QImage& image, double duration);

} // namespace VeskKitCore
