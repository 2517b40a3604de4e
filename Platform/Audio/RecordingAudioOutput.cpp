/*
 * Opening picks a device from the offered list and keeps the render callback; each pull runs that
 * callback at once into a scratch buffer and appends the result to the kept samples.
 */
#include "Platform/Audio/RecordingAudioOutput.h"

#include <algorithm>

namespace Platform {

AudioFormat RecordingAudioOutput::open(const AudioFormat& wanted, Render render)
{
    if (failsToOpen_)
        throw AudioOutputError(AudioOutputErrorCode::noDevice, QStringLiteral("No audio device"));
    const bool listed = std::any_of(devices_.begin(), devices_.end(), [this](const AudioDevice& d) { return d.id == device_; });
    // A chosen device that is not listed gives way to the empty identifier.
    const QString target = listed ? device_ : QString();
    if (failingDevice_ && target == *failingDevice_)
        throw AudioOutputError(AudioOutputErrorCode::openFailed, QStringLiteral("The device could not be opened"));
    openedDevice_ = target;
    ++openCount_;
    failed_ = false;
    format_ = wanted;
    render_ = std::move(render);
    open_ = true;
    return format_;
}

void RecordingAudioOutput::pull(int frames)
{
    if (!open_ || failed_ || paused_ || frames <= 0)
        return;
    // Zeroed first, so whatever the callback leaves unwritten is kept as silence.
    buffer_.assign(static_cast<std::size_t>(frames * format_.channels), 0.0f);
    render_(buffer_.data(), frames);
    samples_.insert(samples_.end(), buffer_.begin(), buffer_.end());
}

} // namespace Platform
