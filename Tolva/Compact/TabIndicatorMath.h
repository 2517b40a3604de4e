#pragma once

#include <vector>

namespace Tolva::TabIndicatorMath {

// Where along the titles a point lies, as a fractional title position: 0 at or before the first title's
// middle, the last index at or after the last one's, in between by the share of the distance between
// the two middles it lies within. Titles whose middles coincide count as one place, so nothing divides
// by zero. No titles: 0.
double progressAtX(const std::vector<double>& middles, double x);
// The title a position settles on: the nearest, within the titles; 0 without titles.
int indexForProgress(double progress, int count);
// How many titles a flick carries the selection on by: nothing up to ten titles a second, then a tenth
// of the speed beyond that (`step` is the width of one title; none for fewer than two titles).
double flickMomentum(double velocity, double step, int count);

} // namespace Tolva::TabIndicatorMath
