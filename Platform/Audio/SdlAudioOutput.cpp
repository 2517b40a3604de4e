#include "Platform/Audio/AudioOutput.h"

#include <SDL2/SDL.h>

#include <atomic>

namespace Platform {

namespace {
class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override { close(); }

    AudioFormat open(const AudioFormat& wanted, Render render) override
    {
        close();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw AudioOutputError(AudioOutputErrorCode::noDevice,
                                   QStringLiteral("No audio system: %1").arg(QString::fromUtf8(SDL_GetError())));
        subsystem_ = true;
        render_ = std::move(render);
        SDL_AudioSpec want{};
        want.freq = wanted.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(wanted.channels);
        want.samples = 1024;
        want.callback = &SdlAudioOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            const QString reason = QString::fromUtf8(SDL_GetError());
            close();
            throw AudioOutputError(AudioOutputErrorCode::openFailed, QStringLiteral("No audio device: %1").arg(reason));
        }
        format_ = AudioFormat{have.freq, have.channels};
        failureReported_.store(false);
        return format_;
    }

    bool isOpen() const override { return device_ != 0; }

    void setPaused(bool paused) override
    {
        if (device_)
            SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }

    void whileStopped(const std::function<void()>& work) override
    {
        if (!device_)
            return work();
        SDL_LockAudioDevice(device_);
        work();
        SDL_UnlockAudioDevice(device_);
    }

    // SDL marks an opened device that was unplugged, or whose sound server went away, as stopped.
    bool hasFailed() const override { return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

    QString route() const override
    {
        const char* driver = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
        return driver ? QString::fromUtf8(driver) : QStringLiteral("none");
    }

    void close() override
    {
        if (device_)
            SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (subsystem_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }

private:
    static void callback(void* userdata, Uint8* stream, int length)
    {
        auto* self = static_cast<SdlAudioOutput*>(userdata);
        // SDL keeps calling back at the device's pace after the device is gone; the status is an
        // atomic read, so the loss is noticed here, without anyone polling for it.
        if (self->hasFailed() && !self->failureReported_.exchange(true))
            self->reportFailure();
        const int frames = length / static_cast<int>(sizeof(float)) / self->format_.channels;
        self->render_(reinterpret_cast<float*>(stream), frames);
    }

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    AudioFormat format_;
    Render render_;
    std::atomic<bool> failureReported_{false};
};
} // namespace

std::unique_ptr<AudioOutput> makeSdlAudioOutput()
{
    return std::make_unique<SdlAudioOutput>();
}

} // namespace Platform
