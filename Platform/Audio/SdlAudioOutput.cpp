#include "Platform/Audio/AudioOutput.h"

#include <SDL2/SDL.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>

namespace Platform {

namespace {
// Holds SDL's audio subsystem (counted by SDL) for as long as it lives.
class AudioSubsystem {
public:
    AudioSubsystem()
    {
        // The program answers SIGTERM and SIGINT itself; SDL's handlers would swallow them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        held_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    ~AudioSubsystem()
    {
        if (held_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;
    bool isHeld() const { return held_; }

private:
    bool held_ = false;
};

std::vector<AudioDevice> listedDevices()
{
    char* defaultName = nullptr;
    SDL_AudioSpec spec{};
    std::vector<AudioDevice> devices;
    // Older drivers cannot name the default: it is then listed without a name.
    if (SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0 && defaultName) {
        devices.push_back(AudioDevice{QString(), QString::fromUtf8(defaultName)});
        SDL_free(defaultName);
    } else {
        devices.push_back(AudioDevice{});
    }
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0))
            devices.push_back(AudioDevice{QString::fromUtf8(name), QString::fromUtf8(name)});
    // Devices come and go as events nobody else reads; they are told through the watch instead.
    SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
    return devices;
}

// While paused the device is closed: SDL feeds a paused device silence on its own thread at the
// device's pace, so a paused program would wake dozens of times a second (and hold the sound server's
// stream). It opens again, in the format first given, when playback resumes.
class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override { close(); }

    AudioFormat open(const AudioFormat& wanted, Render render) override
    {
        close();
        subsystem_ = std::make_unique<AudioSubsystem>();
        if (!subsystem_->isHeld()) {
            subsystem_.reset();
            throw AudioOutputError(AudioOutputErrorCode::noDevice,
                                   QStringLiteral("No audio system: %1").arg(QString::fromUtf8(SDL_GetError())));
        }
        SDL_AddEventWatch(&SdlAudioOutput::watchDevices, this);
        watching_ = true;
        const std::vector<AudioDevice> listed = listedDevices();
        const bool chosenListed = std::any_of(listed.begin(), listed.end(), [this](const AudioDevice& d) { return d.id == chosen_; });
        opened_ = chosenListed ? chosen_ : QString();
        render_ = std::move(render);
        SDL_AudioSpec have{};
        const SDL_AudioDeviceID device = openDevice(wanted, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &have);
        if (device == 0) {
            const QString reason = QString::fromUtf8(SDL_GetError());
            close();
            throw AudioOutputError(AudioOutputErrorCode::openFailed, QStringLiteral("No audio device: %1").arg(reason));
        }
        format_ = AudioFormat{have.freq, have.channels};
        device_.store(device);
        open_ = true;
        failed_.store(false);
        failureReported_.store(false);
        return format_;
    }

    bool isOpen() const override { return open_; }

    void setPaused(bool paused) override
    {
        if (!open_ || failed_.load())
            return;
        if (paused) {
            if (const SDL_AudioDeviceID device = device_.exchange(0))
                SDL_CloseAudioDevice(device); // waits for the callback to return
            return;
        }
        if (device_.load() == 0) {
            // Exactly the format the engine renders; SDL converts when the device wants another.
            const SDL_AudioDeviceID device = openDevice(format_, 0, nullptr);
            if (device == 0) {
                failed_.store(true);
                if (!failureReported_.exchange(true))
                    reportFailure();
                return;
            }
            device_.store(device);
        }
        SDL_PauseAudioDevice(device_.load(), 0);
    }

    void whileStopped(const std::function<void()>& work) override
    {
        const SDL_AudioDeviceID device = device_.load();
        if (!device)
            return work();
        SDL_LockAudioDevice(device);
        work();
        SDL_UnlockAudioDevice(device);
    }

    // SDL marks an opened device that was unplugged, or whose sound server went away, as stopped; a
    // device that could not be opened again to resume has failed as well.
    bool hasFailed() const override
    {
        if (!open_)
            return false;
        const SDL_AudioDeviceID device = device_.load();
        return failed_.load() || (device != 0 && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED);
    }

    QString route() const override
    {
        const char* driver = open_ ? SDL_GetCurrentAudioDriver() : nullptr;
        return driver ? QString::fromUtf8(driver) : QStringLiteral("none");
    }

    void close() override
    {
        if (const SDL_AudioDeviceID device = device_.exchange(0))
            SDL_CloseAudioDevice(device);
        open_ = false;
        failed_.store(false);
        if (watching_)
            SDL_DelEventWatch(&SdlAudioOutput::watchDevices, this);
        watching_ = false;
        subsystem_.reset();
        opened_.clear();
    }

    std::vector<AudioDevice> devices() override
    {
        const AudioSubsystem hold;
        if (!hold.isHeld())
            return {};
        return listedDevices();
    }

    void setDevice(const QString& id) override { chosen_ = id; }
    QString device() const override { return chosen_; }
    QString openedDevice() const override { return open_ ? opened_ : QString(); }

private:
    SDL_AudioDeviceID openDevice(const AudioFormat& format, int allowedChanges, SDL_AudioSpec* have)
    {
        SDL_AudioSpec want{};
        want.freq = format.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = 1024;
        want.callback = &SdlAudioOutput::callback;
        want.userdata = this;
        SDL_AudioSpec obtained{};
        const QByteArray name = opened_.toUtf8();
        return SDL_OpenAudioDevice(opened_.isEmpty() ? nullptr : name.constData(), 0, &want, have ? have : &obtained,
                                   allowedChanges);
    }

    // Runs on the thread that pushes the event (SDL's hot-plug thread, or this one while SDL starts).
    static int watchDevices(void* userdata, SDL_Event* event)
    {
        if (event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED)
            if (!event->adevice.iscapture)
                static_cast<SdlAudioOutput*>(userdata)->reportDevicesChanged();
        return 0;
    }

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

    std::atomic<SDL_AudioDeviceID> device_{0}; // 0 while closed or paused
    bool open_ = false;                         // opened by the engine (the device may be closed while paused)
    std::atomic<bool> failed_{false};
    std::unique_ptr<AudioSubsystem> subsystem_; // while opened by the engine
    bool watching_ = false;
    QString chosen_; // empty: the default
    QString opened_; // what the device was opened as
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
