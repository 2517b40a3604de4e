#pragma once

#include "Tolva/Player/Equalizer/EqualizerPresets.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace Tolva {
class EqualizerCurveView;
}

namespace Tolva {

class HybridPlayer;

// The equaliser's eight bands, its preamp and its on switch, bound to the player: every move goes
// straight to the player, which applies it to the audio and stores it; a change stored elsewhere is
// shown on the turn after its setting's change is told. Presets and the response curve belong to the
// player screens. GUI thread only.
class EqualizerPanel : public QWidget {
    Q_OBJECT
public:
    explicit EqualizerPanel(std::weak_ptr<HybridPlayer> player, bool isInWindow, QWidget* parent = nullptr);

    bool isInWindow() const { return isInWindow_; }
    QSlider* bandSlider(int band) const { return bands_.at(static_cast<std::size_t>(band)); }
    QSlider* preampSlider() const { return preamp_; }
    QCheckBox* enabledSwitch() const { return enabled_; }
    QLabel* preampValueLabel() const { return preampValue_; }
    QComboBox* presetMenu() const { return presets_; }
    // A dragged band's settings are written this long after it last moved, or when it is let go.
    static constexpr double storeDelay = 0.25;
    // The band being dragged, whose value shows above its slider.
    std::optional<int> activeSliderIndex() const { return activeBand_; }
    QLabel* bandValueLabel(int band) const { return bandValues_.at(static_cast<std::size_t>(band)); }

    // Shows what the player holds now.
    void reload();

    // Slider positions are tenths of a decibel for bands, halves for the preamp.
    static int bandPosition(float gainDb);
    static int preampPosition(float preampDb);
    static QString valueText(double decibels); // "%+.1f dB"

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bandMoved(int band, int position);
    void preampMoved(int position);
    void enabledToggled(bool on);
    void applyEnabledLook(bool on);
    void storeGainsNow(int band);
    void reloadPresets();
    void showCustomIfMoved();
    void presetChosen(int index);
    void placeCurve();

    std::weak_ptr<HybridPlayer> player_;
    bool isInWindow_;
    bool reloading_ = false;
    std::array<QSlider*, 8> bands_{};
    std::array<QLabel*, 8> bandValues_{};
    QSlider* preamp_ = nullptr;
    QLabel* preampValue_ = nullptr;
    // A band was moved since a preset was last chosen here: the menu shows Custom.
    bool movedSinceChosen_ = false;
    QCheckBox* enabled_ = nullptr;
    QComboBox* presets_ = nullptr;
    QWidget* graph_ = nullptr;
    EqualizerCurveView* curve_ = nullptr;
    std::vector<EqualizerPresets::Preset> presetList_;
    std::uint64_t storeGeneration_ = 0;
    std::optional<int> activeBand_;
};

} // namespace Tolva
