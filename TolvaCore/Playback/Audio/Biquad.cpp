/*
 * Computes the normalised coefficients of one peaking equaliser band, with a0 divided out.
 */
#include "TolvaCore/Playback/Audio/Biquad.h"

#include <cmath>

namespace Tolva {

BiquadCoefficients peakingCoefficients(float gainDb, float centreHz, float q, float sampleRate)
{
    // Unusable or negligible settings pass sound unchanged; at 48000 Hz that includes centres from
    // 21600 Hz up.
    if (!std::isfinite(gainDb) || std::fabs(gainDb) < 0.001f || !(sampleRate > 0) || centreHz >= 0.45f * sampleRate)
        return BiquadCoefficients::identity();
    // Dividing by 40 gives the square root of the linear gain, since A counts twice at the centre:
    // 6 dB gives about 1.41, squared about 2.
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float w0 = centreHz * 6.283185f / sampleRate;
    const float s = std::sin(w0), c = std::cos(w0);
    const float alpha = s / (2.0f * q);
    const float a0 = 1.0f + alpha / A;
    return {(1.0f + alpha * A) / a0, -2.0f * c / a0, (1.0f - alpha * A) / a0, -2.0f * c / a0, (1.0f - alpha / A) / a0};
}

} // namespace Tolva
