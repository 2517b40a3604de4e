#pragma once

#include <QRectF>
#include <QTransform>

// The card's entrance and exit, and where a card moves for a card above it or a keyboard. Pure.
namespace VeskKit::CardMotion {

struct Frame {
    double rotationX = 0.0;    // radians, about the card's horizontal centre line
    double translationY = 0.0; // points, down
    double translationZ = 0.0; // points, toward the viewer
    double opacity = 1.0;
};

// The card at a time (seconds) into its entrance (presenting) or exit, with the host's height H:
// springs of damping 20 from z −42, y H/3 and −8° with initial velocity 10 over 0.58 s; the exit goes to
// z 96 over 0.16 s. Opacity eases out over 0.24 s (0.16 s on exit).
Frame frameAt(double seconds, bool presenting, double hostHeight);
double duration(bool presenting);

// Perspective of the card transform (the m34 entry 0.002).
inline constexpr double perspective = 0.002;
// The projective transform that draws the card's image (its rectangle given) for the frame.
QTransform transform(const Frame& frame, const QRectF& card);

// The card slides up for a card stacked on it: its bottom edge ends 44 points below the top.
double pushedTranslation(double hostHeight, double cardHeight);
// The centre's offset for a keyboard whose top lies at the given y: centred in the space above it.
double keyboardCentreOffset(double hostHeight, double keyboardTop);

} // namespace VeskKit::CardMotion
