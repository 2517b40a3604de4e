#pragma once

#include <QImage>
#include <QPointF>

#include <optional>

namespace Tolva::PlayerBackdrop {

// The soft picture behind the full-screen player: the artwork processed as below, darkened so light text
// stays readable on it. Safe on any thread; made off the GUI thread. `spare`, a picture its holder no longer
// needs (the previous backdrop), lends its memory as processed() says.
QImage make(const QImage& artwork, QImage spare = {});
inline constexpr int maximumSide = 600;

// The steps, each a pure function on QImage, safe on any thread. Those that take the picture by value
// change one handed over (moved, or a temporary) where it lies, without a copy.
// At most 600 pixels on the longer side, sides rounded down; kept as it is when a side would round to 0.
QImage downscaled(const QImage& artwork);
// Pixels within the radius of the centre turned about it, by the angle at the centre falling to none at
// the radius; sampled between pixels.
QImage twirled(const QImage& image, QPointF centre, double radius, double angle);
// Contrast about the middle grey (1: unchanged).
QImage contrasted(QImage image, double contrast);
// Unsharp mask: the difference from a blur of the radius, added back intensity times.
QImage sharpened(QImage image, double intensity, double radius);
// Darkened so light text stays readable on it.
QImage darkened(QImage image);
// The whole chain: downscaled, blurred by 12 with saturation 1.6, twirled about a point 52 % down by 12
// radians (24 in a narrow window), contrast 1.2, sharpened by 4 over 15 pixels. The twirl is drawn into
// `spare` when nothing else holds it and it has the size and format needed: a picture of this size made
// afresh lands on newly mapped pages, whose faults cost more than the filters here.
QImage processed(const QImage& artwork, bool regularWidth = true, QImage spare = {});

// What the backdrop shows: the processed picture turning, the plain artwork, or nothing. The stored
// setting: 0 automatic (the plain artwork while the system saves power), 1 static, anything else off.
enum class Mode { animated, staticArtwork, off };
Mode mode(int stored, bool savingPower);

// Seconds of a half turn: the stored speed when positive (at least a second), else 64 (regular width)
// or 42.
double loopSeconds(std::optional<double> stored, bool regularWidth);
// The picture's turn in radians after the elapsed seconds: half turns from π to 2π and back, starting
// forwards or backwards, each over the loop.
double driftAngle(double elapsed, double loop, bool forwardFirst);

} // namespace Tolva::PlayerBackdrop
