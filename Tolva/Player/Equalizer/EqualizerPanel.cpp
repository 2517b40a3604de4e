/*
 * Lets the user edit the equaliser held by a HybridPlayer through a preset menu, a switch, one
 * slider per band and a preamp. User actions go through the slots to the player, and reload brings
 * the player's state back into the controls. While reload sets them, reloading_ stops the
 * resulting signals from being written back as edits. Band drags reach the player at each step but
 * are stored late, with storeGeneration_ voiding outdated timers. The player is held weakly, and
 * without one the panel shows zeros with the switch and sliders disabled.
 */
#include "Tolva/Player/Equalizer/EqualizerPanel.h"
#include "Tolva/Player/Equalizer/VerticalSlider.h"

#include "Tolva/Player/Equalizer/EqualizerCurveView.h"
#include "Tolva/Player/Equalizer/EqualizerPresets.h"
#include "TolvaCore/Playback/Audio/EQSnapshot.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

constexpr double minPreampDb = -12.0;
constexpr double maxPreampDb = 6.0;
// Indexed by band, so it needs an entry for each of Equalizer::bandCount.
const std::array<const char*, 8> frequencyLabels{"32", "64", "128", "256", "512", "1k", "4k", "8k"};

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    // A fixed height keeps the sliders from jumping when a value caption appears or clears.
    label->setFixedHeight(16);
    return label;
}

void setOpacity(QWidget* widget, double opacity)
{
    // An effect already on the widget is reused and just its opacity changes; setGraphicsEffect
    // would delete it and install a new one each time.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

int EqualizerPanel::bandPosition(float gainDb)
{
    // Band sliders count tenths of a decibel: 3.14 dB becomes 31, read back as 3.1.
    return int(std::lround(double(Equalizer::clampedBandGain(gainDb)) * 10.0));
}

int EqualizerPanel::preampPosition(float preampDb)
{
    // The preamp slider counts half decibels: 1.3 dB becomes 2.6, rounds to 3 and reads back as
    // 1.5; 9 dB is clamped to 6 and gives 12.
    const double clamped = std::clamp(double(preampDb), minPreampDb, maxPreampDb);
    return int(std::lround(clamped * 2.0));
}

QString EqualizerPanel::valueText(double decibels)
{
    // The sign is always written, so zero reads +0.0 dB.
    return QString::asprintf("%+.1f dB", decibels);
}

EqualizerPanel::EqualizerPanel(std::weak_ptr<HybridPlayer> player, bool isInWindow, QWidget* parent)
    : QWidget(parent), player_(std::move(player)), isInWindow_(isInWindow)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    presets_ = new QComboBox(this);
    presets_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Equalizer"), QStringLiteral("Settings")));
    header->addWidget(presets_);
    header->addStretch(1);
    // activated comes only from the user's choice, so refilling the menu in reloadPresets doesn't
    // run presetChosen.
    connect(presets_, &QComboBox::activated, this, [this](int index) { presetChosen(index); });
    // The switch says what it does; the screen reader hears which switch it is.
    enabled_ = new QCheckBox(VeskKitCore::localizedString(QStringLiteral("On"), QStringLiteral("Localizable")), this);
    enabled_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Equalizer"), QStringLiteral("Settings")));
    header->addWidget(enabled_);
    column->addLayout(header);

    graph_ = new QWidget(this);
    auto* graph = new QHBoxLayout(graph_);
    graph->setContentsMargins(0, 0, 0, 0);
    graph->setSpacing(0);
    for (int band = 0; band < Equalizer::bandCount; ++band) {
        auto* bandColumn = new QVBoxLayout;
        bandColumn->setSpacing(5);
        auto* value = captionLabel(QString(), graph_);
        auto* slider = new VerticalSlider(graph_);
        slider->setRange(-int(Equalizer::maxBandGainDb * 10), int(Equalizer::maxBandGainDb * 10));
        // Arrow keys move by 0.1 dB and page steps by 1 dB.
        slider->setSingleStep(1);
        slider->setPageStep(10);
        slider->setFixedHeight(200);
        slider->setAccessibleName(QString::fromLatin1(frequencyLabels[std::size_t(band)]));
        bandColumn->addWidget(value);
        bandColumn->addWidget(slider, 0, Qt::AlignHCenter);
        bandColumn->addWidget(captionLabel(QString::fromLatin1(frequencyLabels[std::size_t(band)]), graph_));
        graph->addLayout(bandColumn, 1);
        bands_[std::size_t(band)] = slider;
        bandValues_[std::size_t(band)] = value;
        connect(slider, &QSlider::valueChanged, this, [this, band](int position) { bandMoved(band, position); });
        // The caption shows a number only during a drag: pressing fills it, releasing clears it
        // and stores the gain without waiting for the timer.
        connect(slider, &QSlider::sliderPressed, this, [this, band] {
            activeBand_ = band;
            bandValues_[std::size_t(band)]->setText(valueText(bands_[std::size_t(band)]->value() / 10.0));
        });
        connect(slider, &QSlider::sliderReleased, this, [this, band] {
            if (activeBand_ == band)
                activeBand_.reset();
            bandValues_[std::size_t(band)]->clear();
            storeGainsNow(band);
        });
    }
    column->addWidget(graph_);
    // Reads the sliders and not the player, so the line follows the knobs at once. It lies over
    // the graph outside its layout, hence it is placed by hand in placeCurve.
    curve_ = new EqualizerCurveView(
        [this] {
            std::vector<float> values;
            for (QSlider* slider : bands_)
                values.push_back(float(slider->value()) / 10.0f);
            return values;
        },
        graph_);
    graph_->installEventFilter(this);

    auto* preampRow = new QHBoxLayout;
    preampRow->setSpacing(12);
    const QString preampTitle = VeskKitCore::localizedString(QStringLiteral("EQ.Preamp"), QStringLiteral("PlayerView"));
    auto* title = new QLabel(preampTitle, this);
    title->setTextFormat(Qt::PlainText);
    title->setFixedWidth(60);
    preamp_ = new QSlider(Qt::Horizontal, this);
    preamp_->setRange(int(minPreampDb * 2), int(maxPreampDb * 2));
    preamp_->setAccessibleName(preampTitle);
    preampValue_ = new QLabel(valueText(0), this);
    preampValue_->setTextFormat(Qt::PlainText);
    preampValue_->setFixedWidth(55);
    preampValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    preampRow->addWidget(title);
    preampRow->addWidget(preamp_, 1);
    preampRow->addWidget(preampValue_);
    column->addLayout(preampRow);

    connect(preamp_, &QSlider::valueChanged, this, [this](int position) { preampMoved(position); });
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { enabledToggled(on); });

    // Another window, the menu or a settings sync may change what the player holds.
    VeskKitCore::DefaultsEvents::follow(this,
                                        {PlaybackDefaults::isEqualizerEnabled(), PlaybackDefaults::equalizerCustomPreset(),
                                         PlaybackDefaults::equalizerPreampDb()},
                                        [this](const auto&) { reload(); });
    reload();
}

bool EqualizerPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A relayout can move the columns without resizing the graph, so both events put the curve
    // back over the knobs.
    if (watched == graph_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeCurve();
    return QWidget::eventFilter(watched, event);
}

void EqualizerPanel::placeCurve()
{
    curve_->setGeometry(graph_->rect());
    curve_->raise();
    // From the first column's centre to the last's, over the span the knobs' centres travel.
    const QRect first = bands_.front()->geometry();
    const QRect last = bands_.back()->geometry();
    // A knob's centre stops half its length short of each end. With a slider 200 high at 20 and a
    // knob of 16, the area runs from 28 to 211, as QRect's bottom is 219.
    const double knob = bands_.front()->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, bands_.front()) / 2.0;
    curve_->setCurveArea(QRectF(QPointF(first.center().x(), first.top() + knob), QPointF(last.center().x(), first.bottom() - knob)));
}

void EqualizerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

void EqualizerPanel::reload()
{
    const auto player = player_.lock();
    // The switch is on until the user turns it off: a first opening stores that, so the sound follows it.
    if (player && !Defaults::hasValue(PlaybackDefaults::isEqualizerEnabled()))
        player->setEqualizerEnabled(true);
    // Read after the first-opening store above, so the switch shows the state just set.
    const bool on = player && player->isEqualizerEnabled();
    // setChecked and setValue emit their signals right away; without this flag the gains rounded
    // to slider steps would go back to the player and the preset would turn to Custom.
    reloading_ = true;
    enabled_->setChecked(on);
    enabled_->setEnabled(player != nullptr);
    for (int band = 0; band < Equalizer::bandCount; ++band)
        bands_[std::size_t(band)]->setValue(player ? bandPosition(player->gain(band)) : 0);
    const int preamp = player ? preampPosition(player->preamp()) : 0;
    preamp_->setValue(preamp);
    // Set directly too, because a slider whose value stays the same emits nothing.
    preampValue_->setText(valueText(preamp / 2.0));
    reloading_ = false;
    reloadPresets();
    applyEnabledLook(on);
    // Also repaints the curve, as bandMoved returned early for the values just set.
    curve_->setDrawn(on);
}

void EqualizerPanel::applyEnabledLook(bool on)
{
    for (QSlider* slider : bands_) {
        slider->setEnabled(on);
        setOpacity(slider, on ? 1.0 : 0.5);
    }
    preamp_->setEnabled(on);
    setOpacity(preamp_, on ? 1.0 : 0.5);
}

void EqualizerPanel::bandMoved(int band, int position)
{
    if (reloading_)
        return;
    if (activeBand_ == band)
        bandValues_[std::size_t(band)]->setText(valueText(position / 10.0));
    curve_->update();
    movedSinceChosen_ = true;
    showCustomIfMoved();
    const auto player = player_.lock();
    if (!player)
        return;
    // While a band is dragged the sound follows every step, but the settings are written only once the
    // drag rests for a moment, or ends.
    if (!bands_[std::size_t(band)]->isSliderDown())
        return player->setGain(float(position) / 10.0f, band, false);
    // Position 35 sends 3.5 dB, to be heard but not yet stored. Each step raises the count, so of
    // the timers a drag starts, just the latest can still match and store.
    player->setGain(float(position) / 10.0f, band, true);
    const std::uint64_t generation = ++storeGeneration_;
    QPointer<EqualizerPanel> self(this);
    VeskKitCore::delay(storeDelay, [self, generation, band] {
        if (self && self->storeGeneration_ == generation)
            self->storeGainsNow(band);
    });
}

void EqualizerPanel::storeGainsNow(int band)
{
    // Voids any timer still waiting, then sets the player's present gain again, this time with
    // storing.
    ++storeGeneration_;
    if (const auto player = player_.lock())
        player->setGain(player->gain(band), band, false);
}

void EqualizerPanel::reloadPresets()
{
    // Menu rows and presetList_ keep the same order, since presetChosen uses the row as an index.
    presetList_ = EqualizerPresets::all(Defaults::arrayFor(PlaybackDefaults::equalizerCustomPreset()));
    presets_->clear();
    for (const auto& preset : presetList_)
        presets_->addItem(preset.name());
    // With no stored choice, the key EQ.Flat is looked up instead.
    const auto stored = Defaults::stringFor(EqualizerPresets::selectedPresetKey());
    const auto selected = EqualizerPresets::presetForStoredSelection(stored.value_or(QStringLiteral("EQ.Flat")), presetList_);
    for (std::size_t i = 0; i < presetList_.size(); ++i)
        if (selected && presetList_[i].key == selected->key)
            presets_->setCurrentIndex(int(i));
    // Comes last so that moved bands override the stored selection just applied.
    showCustomIfMoved();
}

// Bands the user moved away from the chosen preset show as Custom (the gains just stored) until a preset
// is chosen again; the stored choice itself changes only through the menu.
void EqualizerPanel::showCustomIfMoved()
{
    if (!movedSinceChosen_)
        return;
    for (std::size_t i = 0; i < presetList_.size(); ++i)
        if (presetList_[i].key == QLatin1String("Custom"))
            presets_->setCurrentIndex(int(i));
}

void EqualizerPanel::presetChosen(int index)
{
    if (index < 0 || index >= int(presetList_.size()))
        return;
    const auto& preset = presetList_[std::size_t(index)];
    // Cleared before reload, which would otherwise select Custom again.
    movedSinceChosen_ = false;
    // Stored by key, so the choice survives a change of language.
    Defaults::setString(preset.key, EqualizerPresets::selectedPresetKey());
    if (const auto player = player_.lock()) {
        const bool custom = preset.key == QStringLiteral("Custom");
        for (int band = 0; band < Equalizer::bandCount; ++band) {
            // Bands beyond the end of a preset's list are set to 0 dB.
            const float gain = std::size_t(band) < preset.values.size() ? preset.values[std::size_t(band)] : 0.0f;
            // Custom alone is set with storing; for other presets the write is held back, as in a
            // drag.
            player->setGain(gain, band, !custom);
        }
    }
    reload();
}

void EqualizerPanel::preampMoved(int position)
{
    // Done before the guard, so the text follows during a reload as well.
    preampValue_->setText(valueText(position / 2.0));
    if (reloading_)
        return;
    if (const auto player = player_.lock())
        player->setPreamp(float(position) / 2.0f);
}

void EqualizerPanel::enabledToggled(bool on)
{
    // reload's setChecked lands here too, and reload does the look and the curve itself.
    if (reloading_)
        return;
    applyEnabledLook(on);
    curve_->setDrawn(on);
    if (const auto player = player_.lock())
        player->setEqualizerEnabled(on);
}

} // namespace Tolva
