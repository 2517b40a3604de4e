#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace Tolva::EqualizerPresets {

// A preset: its key (the text key of its name, "EQ.Rock"; "Custom" for the user's own) and one gain in
// decibels per band.
struct Preset {
    QString key;
    std::vector<float> values;
    QString name() const; // localised
    bool operator==(const Preset&) const = default;
};

inline constexpr float minimumBandGain = -12.0f;
inline constexpr float maximumBandGain = 12.0f;
inline constexpr float minimumPreamp = -12.0f;
inline constexpr float maximumPreamp = 6.0f;

const VeskKitCore::Defaults::Key& selectedPresetKey(); // "SelectedEqualizerPreset", the preset's key

const std::vector<Preset>& builtIns(); // Flat, Acoustic, Bass Boost, Classical, Electronic, Hip Hop, Rock, Vocal
// Custom first, then the built-ins; Custom's values read from the stored custom gains.
std::vector<Preset> all(const std::optional<QVariantList>& storedCustom);
// The stored custom gains: every element a finite number, each clamped to the band range; anything
// else gives Flat's zeros.
std::vector<float> customValues(const std::optional<QVariantList>& stored);

// The preset a stored selection names: by key, or by the localised name an older build stored; none for
// anything else.
std::optional<Preset> presetForStoredSelection(const QString& stored, const std::vector<Preset>& presets);

// The menu's subtitle: the selection's name while the equaliser is on ("On" without one), else "Off".
// `storedEnabled` is the stored switch; absent, a stored selection counts as on.
bool isEnabled(std::optional<bool> storedEnabled, const std::optional<QString>& storedSelection);
QString menuSubtitle(std::optional<bool> storedEnabled, const std::optional<QString>& storedSelection);

// Gains drawn as one smooth line through evenly spaced points: +12 dB at the top of the rectangle,
// −12 dB at the bottom; horizontal through each point. Fewer than two values draw nothing.
QPainterPath responseCurve(const std::vector<float>& values, const QSizeF& size);

// A vertical slider's value for a drag: moved by the pointer's travel over the slider's height (the
// full range per height), rounded to the step and kept in range.
float draggedValue(float startValue, double travelUp, double height, float minimum, float maximum, float step);

} // namespace Tolva::EqualizerPresets
