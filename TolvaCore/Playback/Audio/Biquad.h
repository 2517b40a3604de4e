#pragma once

#include <array>

namespace Tolva {

// b0, b1, b2, a1, a2, already divided by a0.
struct BiquadCoefficients {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    static BiquadCoefficients identity() { return {}; }
    bool isIdentity() const { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }
};

// One transposed direct form II section.
struct Biquad {
    BiquadCoefficients c;
    float z1 = 0, z2 = 0;

    void reset() { z1 = z2 = 0; }
    // Runs the section over every `stride`-th sample.
    void run(float* samples, int frames, int stride)
    {
        float s1 = z1, s2 = z2;
        for (int i = 0; i < frames; ++i) {
            float& x = samples[i * stride];
            const float y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            x = y;
        }
        z1 = s1;
        z2 = s2;
    }
};

// A peaking section; the identity for a flat gain, and for a centre at or above 0.45 of the sample
// rate, where the section would sit on or outside the unit circle.
BiquadCoefficients peakingCoefficients(float gainDb, float centreHz, float q, float sampleRate);

} // namespace Tolva
