/*
 * Supplies the equaliser's presets and the arithmetic around them. The stored custom gains are
 * checked and become the first entry of the list that all() builds, and a stored selection is then
 * looked up in such a list to find its gains or its name. The switch state and the menu subtitle
 * are worked out from the same stored values. The last two functions are plain geometry: gains to
 * a curve, and a drag to a gain. Apart from the two tables built on first use, nothing here keeps
 * state.
 */
#include "Tolva/Player/Equalizer/EqualizerPresets.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>
#include <cmath>

namespace Tolva::EqualizerPresets {

using VeskKitCore::localizedString;

namespace {
const QString customKey = QStringLiteral("Custom");
}

QString Preset::name() const
{
    // Custom's name is looked up in a different string table from the built-ins' names.
    if (key == customKey)
        return localizedString(customKey, QStringLiteral("Localizable"));
    return localizedString(key, QStringLiteral("PlayerView"));
}

const VeskKitCore::Defaults::Key& selectedPresetKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("SelectedEqualizerPreset"));
    return key;
}

const std::vector<Preset>& builtIns()
{
    static const std::vector<Preset> presets{
        {QStringLiteral("EQ.Flat"), {0, 0, 0, 0, 0, 0, 0, 0}},
        {QStringLiteral("EQ.Acoustic"), {2.5f, 3.0f, 1.5f, 0, -0.5f, 0, 2.0f, 2.0f}},
        {QStringLiteral("EQ.BassBoost"), {4.5f, 4.0f, 3.0f, 1.5f, 0.5f, 0, 0, 0}},
        {QStringLiteral("EQ.Classical"), {1.5f, 1.0f, 0, 0, 0, 0, 1.0f, 2.0f}},
        {QStringLiteral("EQ.Electronic"), {3.5f, 3.0f, 0, 0, -0.5f, 1.0f, 3.0f, 3.0f}},
        {QStringLiteral("EQ.HipHop"), {5.0f, 4.0f, 2.0f, 0.5f, 0, 0.5f, 2.0f, 1.5f}},
        {QStringLiteral("EQ.Rock"), {3.0f, 2.0f, 1.0f, 0.5f, -0.5f, -0.5f, 2.0f, 3.0f}},
        {QStringLiteral("EQ.Vocal"), {-2.0f, -1.0f, 0, 1.0f, 1.5f, 2.0f, 1.0f, 0}},
    };
    return presets;
}

std::vector<float> customValues(const std::optional<QVariantList>& stored)
{
    const std::vector<float> flat(8, 0.0f);
    if (!stored)
        return flat;
    std::vector<float> values;
    for (const QVariant& element : *stored) {
        bool ok = false;
        const double value = element.toDouble(&ok);
        const bool numeric = element.typeId() != QMetaType::QString && element.typeId() != QMetaType::Bool;
        if (!ok || !numeric || !std::isfinite(value))
            return flat;
        values.push_back(std::clamp(static_cast<float>(value), minimumBandGain, maximumBandGain));
    }
    return values;
}

std::vector<Preset> all(const std::optional<QVariantList>& storedCustom)
{
    std::vector<Preset> presets{{customKey, customValues(storedCustom)}};
    presets.insert(presets.end(), builtIns().begin(), builtIns().end());
    return presets;
}

std::optional<Preset> presetForStoredSelection(const QString& stored, const std::vector<Preset>& presets)
{
    // Keys are tried across the whole list before names, so a key match wins even when an earlier
    // preset's name equals the stored text.
    for (const Preset& preset : presets)
        if (preset.key == stored)
            return preset;
    for (const Preset& preset : presets)
        if (preset.name() == stored)
            return preset;
    return std::nullopt;
}

bool isEnabled(std::optional<bool> storedEnabled, const std::optional<QString>& storedSelection)
{
    // A stored switch decides by itself: a stored false means off even when a preset is selected.
    return storedEnabled.value_or(storedSelection.has_value());
}

QString menuSubtitle(std::optional<bool> storedEnabled, const std::optional<QString>& storedSelection)
{
    if (!isEnabled(storedEnabled, storedSelection))
        return localizedString(QStringLiteral("Off"));
    if (!storedSelection)
        return localizedString(QStringLiteral("On"));
    // The custom gains are not needed here, since just the name is used. A selection that matches
    // no preset is shown as it was stored.
    const auto preset = presetForStoredSelection(*storedSelection, all(std::nullopt));
    return preset ? preset->name() : *storedSelection;
}

QPainterPath responseCurve(const std::vector<float>& values, const QSizeF& size)
{
    QPainterPath path;
    if (values.size() < 2)
        return path;
    const double height = size.height();
    const double step = size.width() / static_cast<double>(values.size() - 1);
    // Y grows downwards: +12 gives 0, 0 gives half the height and -12 the full height.
    const auto y = [height](float value) { return height - ((value + 12.0) / 24.0) * height; };
    path.moveTo(0, y(values.front()));
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const double x0 = step * static_cast<double>(i);
        const double x1 = step * static_cast<double>(i + 1);
        // Both control points lie midway between the two points, each level with its own end,
        // which makes the line horizontal at both ends. Eight values over a width of 70 give a
        // step of 10, so the first segment's control points are at x = 5.
        path.cubicTo(x0 + step / 2, y(values[i]), x1 - step / 2, y(values[i + 1]), x1, y(values[i + 1]));
    }
    return path;
}

float draggedValue(float startValue, double travelUp, double height, float minimum, float maximum, float step)
{
    // Written as a negation so that a NaN height is caught too, before the division below.
    if (!(height > 0) || !std::isfinite(travelUp) || !std::isfinite(startValue))
        return std::clamp(std::isfinite(startValue) ? startValue : 0.0f, minimum, maximum);
    // With a range of -12 to 12 and a height of 120, moving up 10 adds 2. From 1.2 that gives 3.2,
    // which a step of 0.5 rounds to 3.0.
    const double moved = startValue + travelUp / height * (maximum - minimum);
    const double snapped = step > 0 ? std::round(moved / step) * step : moved;
    return std::clamp(static_cast<float>(snapped), minimum, maximum);
}

} // namespace Tolva::EqualizerPresets
