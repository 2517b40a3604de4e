/*
 * Shows the equaliser's switch, a slider for each band and a preamp slider, and keeps them in step
 * with a player it holds only weakly. A user's move goes from the widget through bandMoved,
 * preampMoved or enabledToggled to the player. A change made elsewhere arrives as a defaults
 * notification, crosses to the main queue and ends in reload, which sets the widgets from the
 * player. The reloading_ flag keeps that refresh from being written back to the player.
 */
#include "Tolva/Equaliser/EqualizerPanel.h"

#include "TolvaCore/Playback/Audio/EQSnapshot.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

constexpr double minPreampDb = -12.0;
constexpr double maxPreampDb = 6.0;
// Indexed by band number, so it needs at least Equalizer::bandCount entries, in the player's band
// order.
const std::array<const char*, 8> frequencyLabels{"32", "64", "128", "256", "512", "1k", "4k", "8k"};

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setFixedHeight(16);
    return label;
}

void setOpacity(QWidget* widget, double opacity)
{
    // The effect is made once for each widget and then reused; the widget owns it after
    // setGraphicsEffect.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

// Band sliders count tenths of a decibel. A gain that clamping leaves at 3.14 dB becomes 31.4 and
// rounds to position 31.
int EqualizerPanel::bandPosition(float gainDb)
{
    return int(std::lround(double(Equalizer::clampedBandGain(gainDb)) * 10.0));
}

// The preamp slider counts half decibels. A value of -3.3 dB becomes -6.6 and rounds to position
// -7, shown as -3.5 dB; 10 dB is first clamped to 6 and gives 12.
int EqualizerPanel::preampPosition(float preampDb)
{
    const double clamped = std::clamp(double(preampDb), minPreampDb, maxPreampDb);
    return int(std::lround(clamped * 2.0));
}

// The sign is written for positive values too: 3 gives "+3.0 dB" and 0 gives "+0.0 dB".
QString EqualizerPanel::valueText(double decibels)
{
    return QString::asprintf("%+.1f dB", decibels);
}

EqualizerPanel::EqualizerPanel(std::weak_ptr<HybridPlayer> player, bool isInWindow, QWidget* parent)
    : QWidget(parent), player_(std::move(player)), isInWindow_(isInWindow)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addStretch(1);
    // The switch says what it does; the screen reader hears which switch it is.
    enabled_ = new QCheckBox(VeskKitCore::localizedString(QStringLiteral("On"), QStringLiteral("Localizable")), this);
    enabled_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Equalizer"), QStringLiteral("Settings")));
    header->addWidget(enabled_);
    column->addLayout(header);

    auto* graph = new QHBoxLayout;
    graph->setSpacing(0);
    for (int band = 0; band < Equalizer::bandCount; ++band) {
        auto* bandColumn = new QVBoxLayout;
        bandColumn->setSpacing(5);
        auto* value = captionLabel(QString(), this);
        auto* slider = new QSlider(Qt::Vertical, this);
        slider->setRange(-int(Equalizer::maxBandGainDb * 10), int(Equalizer::maxBandGainDb * 10));
        // At ten positions to the decibel, an arrow key moves the gain by 0.1 dB and a page step
        // by 1 dB.
        slider->setSingleStep(1);
        slider->setPageStep(10);
        slider->setFixedHeight(200);
        slider->setAccessibleName(QString::fromLatin1(frequencyLabels[std::size_t(band)]));
        bandColumn->addWidget(value);
        bandColumn->addWidget(slider, 0, Qt::AlignHCenter);
        bandColumn->addWidget(captionLabel(QString::fromLatin1(frequencyLabels[std::size_t(band)]), this));
        graph->addLayout(bandColumn, 1);
        bands_[std::size_t(band)] = slider;
        bandValues_[std::size_t(band)] = value;
        connect(slider, &QSlider::valueChanged, this, [this, band](int position) { bandMoved(band, position); });
        // The value above a band is shown only during a drag. It is written on the press already,
        // because a press without movement sends no valueChanged.
        connect(slider, &QSlider::sliderPressed, this, [this, band] {
            activeBand_ = band;
            bandValues_[std::size_t(band)]->setText(valueText(bands_[std::size_t(band)]->value() / 10.0));
        });
        connect(slider, &QSlider::sliderReleased, this, [this, band] {
            // Cleared only if this band is still the active one, so a late release cannot end
            // another band's drag.
            if (activeBand_ == band)
                activeBand_.reset();
            bandValues_[std::size_t(band)]->clear();
        });
    }
    column->addLayout(graph);

    auto* preampRow = new QHBoxLayout;
    preampRow->setSpacing(12);
    const QString preampTitle = VeskKitCore::localizedString(QStringLiteral("EQ.Preamp"), QStringLiteral("PlayerView"));
    auto* title = new QLabel(preampTitle, this);
    title->setTextFormat(Qt::PlainText);
    title->setFixedWidth(60);
    preamp_ = new QSlider(Qt::Horizontal, this);
    // In half decibels the range is -24 to 12.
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
    QPointer<EqualizerPanel> self(this);
    // The observer sees every defaults change and passes on only the three that concern the
    // equaliser.
    defaultsObservation_ = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        Defaults::Notifications::defaultsChanged(), nullptr, [self](const VeskKitCore::Notification& notification) {
            if (!Defaults::isChange(notification, PlaybackDefaults::isEqualizerEnabled())
                && !Defaults::isChange(notification, PlaybackDefaults::equalizerCustomPreset())
                && !Defaults::isChange(notification, PlaybackDefaults::equalizerPreampDb()))
                return;
            // reload touches widgets, so it runs on the main queue. The panel may be destroyed
            // before the queued block runs, which is why `self` is checked inside the block.
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->reload();
            });
        });
    // Comes last, since it needs every slider and label to exist.
    reload();
}

// Reads the player again whenever the panel is shown, so values that changed while it was hidden
// are not left standing.
void EqualizerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

void EqualizerPanel::reload()
{
    // Locked once, so all values come from one player that stays alive throughout. Without a
    // player the switch is off and disabled and the sliders go to 0.
    const auto player = player_.lock();
    const bool on = player && player->isEqualizerEnabled();
    // setChecked and setValue call the connected handlers at once. Without the flag they would
    // write slider-rounded values back, such as 3.1 dB over a gain of 3.14 dB.
    reloading_ = true;
    enabled_->setChecked(on);
    enabled_->setEnabled(player != nullptr);
    for (int band = 0; band < Equalizer::bandCount; ++band)
        bands_[std::size_t(band)]->setValue(player ? bandPosition(player->gain(band)) : 0);
    const int preamp = player ? preampPosition(player->preamp()) : 0;
    preamp_->setValue(preamp);
    // Set directly as well, because setValue sends no signal when the position stays the same.
    preampValue_->setText(valueText(preamp / 2.0));
    reloading_ = false;
    // enabledToggled returned early under the flag, so the look has to be applied here.
    applyEnabledLook(on);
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
    // Moves by keyboard or by reload leave the label empty; only a dragged band shows its value.
    if (activeBand_ == band)
        bandValues_[std::size_t(band)]->setText(valueText(position / 10.0));
    if (const auto player = player_.lock())
        player->setGain(float(position) / 10.0f, band, false);
}

void EqualizerPanel::preampMoved(int position)
{
    // Comes before the reloading check so that the text follows the slider during a refresh too.
    preampValue_->setText(valueText(position / 2.0));
    if (reloading_)
        return;
    if (const auto player = player_.lock())
        player->setPreamp(float(position) / 2.0f);
}

void EqualizerPanel::enabledToggled(bool on)
{
    if (reloading_)
        return;
    // Applied at once, without waiting for the defaults notification to lead back to reload.
    applyEnabledLook(on);
    if (const auto player = player_.lock())
        player->setEqualizerEnabled(on);
}

} // namespace Tolva
