#pragma once

#include "Platform/Audio/AudioOutput.h"

#include <optional>
#include <vector>

namespace Platform {

// An output for tests: nothing plays by itself; pull() runs the render callback on the caller's
// thread and keeps every sample, so joins and gains can be checked sample by sample.
class RecordingAudioOutput final : public AudioOutput {
public:
    explicit RecordingAudioOutput(bool failsToOpen = false) : failsToOpen_(failsToOpen) {}

    AudioFormat open(const AudioFormat& wanted, Render render) override;
    bool isOpen() const override { return open_; }
    void setPaused(bool paused) override { paused_ = paused; }
    void whileStopped(const std::function<void()>& work) override { work(); }
    void close() override
    {
        open_ = false;
        failed_ = false;
    }
    bool hasFailed() const override { return open_ && failed_; }
    QString route() const override { return open_ ? QStringLiteral("recording") : QStringLiteral("none"); }
    std::vector<AudioDevice> devices() override { return devices_; }
    void setDevice(const QString& id) override { device_ = id; }
    QString device() const override { return device_; }
    QString openedDevice() const override { return open_ ? openedDevice_ : QString(); }

    // Tests: the devices offered (the default first), and devices coming or going as the system would
    // tell; a device that fails to open.
    void setDevices(std::vector<AudioDevice> devices, bool announce = false)
    {
        devices_ = std::move(devices);
        if (announce)
            reportDevicesChanged();
    }
    void setFailingDevice(const QString& id) { failingDevice_ = id; }

    // Tests: the device goes away (nothing more is rendered), and whether a later open succeeds.
    void fail()
    {
        failed_ = true;
        reportFailure();
    }
    void setFailsToOpen(bool fails) { failsToOpen_ = fails; }
    int openCount() const { return openCount_; }

    bool isPaused() const { return paused_; }
    // Renders and keeps `frames` frames; while paused or failed nothing is rendered or kept.
    void pull(int frames);
    const std::vector<float>& samples() const { return samples_; }
    void clearSamples() { samples_.clear(); }
    AudioFormat format() const { return format_; }

private:
    bool failsToOpen_;
    bool open_ = false;
    bool failed_ = false;
    int openCount_ = 0;
    bool paused_ = true;
    AudioFormat format_;
    Render render_;
    std::vector<float> samples_;
    std::vector<float> buffer_;
    std::vector<AudioDevice> devices_{AudioDevice{QString(), QStringLiteral("Recorder")}};
    QString device_;
    QString openedDevice_;
    std::optional<QString> failingDevice_;
};

} // namespace Platform
