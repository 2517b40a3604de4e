#pragma once

#include "VeskKitCore/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Platform {

enum class AudioOutputErrorCode { noDevice, openFailed };
using AudioOutputError = VeskKitCore::ErrorOf<AudioOutputErrorCode>;

// Interleaved 32-bit float at a fixed rate and channel count, chosen when the output opens.
struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;
    bool operator==(const AudioFormat&) const = default;
};

// A device sound can go to. The system's default has the empty identifier and, where the audio system
// says, the name of the device it stands for.
struct AudioDevice {
    QString id;   // what `setDevice` takes
    QString name; // as the audio system names it for people; may be empty for the default
    bool operator==(const AudioDevice&) const = default;
};

// Where rendered audio goes. The render callback fills `frames` frames of interleaved float; it runs
// on the output's real-time thread (or the caller's, for the recording sink) and must not lock,
// allocate, log or wait.
class AudioOutput {
public:
    using Render = std::function<void(float* interleaved, int frames)>;

    virtual ~AudioOutput() = default;
    // Throws AudioOutputError when no device can be opened; the output then stays closed.
    virtual AudioFormat open(const AudioFormat& wanted, Render render) = 0;
    virtual bool isOpen() const = 0;
    virtual void setPaused(bool paused) = 0;
    // Runs `work` while the render callback is certainly not running (for swapping what it reads).
    virtual void whileStopped(const std::function<void()>& work) = 0;
    virtual void close() = 0;
    // True once an open device has gone away or stopped working (unplugged, server gone); the output
    // then renders nothing until it is opened again.
    virtual bool hasFailed() const = 0;
    // Called once per opening when the device fails, on whichever thread notices (the real-time one
    // included): it must not lock, allocate or wait. Set before `open`.
    void setFailureHandler(std::function<void()> handler) { failureHandler_ = std::move(handler); }
    // Where the sound goes (the audio system's name), or "none" while closed.
    virtual QString route() const = 0;

    // The devices as the audio system lists them now, the default first. Cheap: no device is opened.
    virtual std::vector<AudioDevice> devices() = 0;
    // The device the next open plays to (empty: the system's default); it does not reopen. A chosen
    // device that is no longer listed when the output opens gives way to the default.
    virtual void setDevice(const QString& id) = 0;
    virtual QString device() const = 0;
    // The device the open output plays to (empty for the default), as opened.
    virtual QString openedDevice() const = 0;
    // Called when devices come or go, on whichever thread notices: it must not lock, allocate or wait.
    // Set before `open`.
    void setDevicesChangedHandler(std::function<void()> handler) { devicesChangedHandler_ = std::move(handler); }

protected:
    void reportFailure() const
    {
        if (failureHandler_)
            failureHandler_();
    }
    void reportDevicesChanged() const
    {
        if (devicesChangedHandler_)
            devicesChangedHandler_();
    }

private:
    std::function<void()> failureHandler_;
    std::function<void()> devicesChangedHandler_;
};

// SDL2 audio (PipeWire, PulseAudio or ALSA, whatever SDL finds).
std::unique_ptr<AudioOutput> makeSdlAudioOutput();

} // namespace Platform
