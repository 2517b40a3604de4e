// The player reports gaps and failing songs, catches the output up without a rebuild, and measures loudness.
#include "PlaybackTestSupport.h"
#include "ToneFiles.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Foundation/CoreTelemetry.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Player/PlaybackSignals.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QFile>
#include <QTemporaryDir>

#include "Support/ChildProcess.h"
#include "TolvaCore/Metadata/SongDataReader.h"

#include <ebur128.h>
#include <fileref.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <tpropertymap.h>

#include <map>

#include <gtest/gtest.h>

#include <thread>

using namespace Tolva;
using VeskKitCore::Defaults;

namespace {

struct Signal {
    QString name;
    CoreTelemetry::Parameters parameters;
};

constexpr int shortFrames = 22050; // the short tones: 0.5 s at 44.1 kHz

class PlayerRecoveryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        for (int i = 0; i < 3; ++i)
            PlaybackTesting::writeTone(folder->filePath(QStringLiteral("%1.flac").arg(i)), "flac", 0, shortFrames, 440);
        // Quiet enough (about −20 LUFS) to be given a gain when measured.
        PlaybackTesting::writeTone(folder->filePath(QStringLiteral("long.flac")), "flac", 0, 3 * 44100, 1000, 0.1);
        // Quiet, but for one sample near full scale: the peak holds its gain back.
        ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("ffmpeg"),
                                            {"-loglevel", "error", "-f", "lavfi", "-i",
                                             "aevalsrc=0.01*sin(2*PI*1000*t)+0.8*eq(n\\,1000):s=44100:d=3:c=stereo",
                                             folder->filePath(QStringLiteral("spike.flac"))}));
        for (const char* extension : {"opus", "m4a"})
            ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("ffmpeg"),
                                                {"-loglevel", "error", "-i", folder->filePath(QStringLiteral("long.flac")),
                                                 folder->filePath(QStringLiteral("long.%1").arg(QLatin1String(extension)))}));
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        Defaults::setBool(true, PlaybackDefaults::disableGaplessTrim());
        for (int i = 0; i < 3; ++i)
            songs.push_back(source->add(QStringLiteral("s%1").arg(i), 0.5, folder->filePath(QStringLiteral("%1.flac").arg(i))));
        queue = Queue::create(Queue::Options{source, {}, false});
        auto output = std::make_unique<Platform::RecordingAudioOutput>();
        recorder = output.get();
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::move(output), false, {}, presenter, std::make_shared<MetadataWriter>()});
        CoreTelemetry::setHandler([this](const QString& name, const CoreTelemetry::Parameters& parameters) {
            usage.push_back(Signal{name, parameters});
        });
    }
    void TearDown() override
    {
        CoreTelemetry::setHandler({});
    }

    std::vector<Signal> sent(const QString& name) const
    {
        std::vector<Signal> found;
        for (const auto& s : usage)
            if (s.name == name)
                found.push_back(s);
        return found;
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            time.runPending();
    }
    void waitForDecoder()
    {
        for (int guard = 0; guard < 20000 && !player->engine().isDecoderIdle(); ++guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Pulls frames as the decoder provides them, following the engine, so nothing underruns.
    void run(int frames)
    {
        PlaybackTesting::pullFollowingTheEngine(*player, *recorder, frames, [this] { settle(); });
    }
    // Plays a fresh copy of the fixture file through to the next song, which ends its measurement,
    // and lets what is written into the file be written.
    SongPtr measureCopy(const QString& fixture, const QString& copy)
    {
        const QString path = folder->filePath(copy);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(folder->filePath(fixture), path));
        const auto song = source->add(copy, 3.0, path);
        player->play({song, songs[0]}, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
        run(3 * 48000 + 4 * 512);
        EXPECT_EQ(queue->currentSong(), songs[0]);
        MetadataWriter::fileRewriteQueue().drain();
        settle();
        return song;
    }

    static inline QTemporaryDir* folder = nullptr;
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongList songs;
    std::shared_ptr<Queue> queue;
    Platform::RecordingAudioOutput* recorder = nullptr;
    std::shared_ptr<PlaybackTesting::AlertRecorder> presenter = std::make_shared<PlaybackTesting::AlertRecorder>();
    std::shared_ptr<HybridPlayer> player;
    std::vector<Signal> usage;
};

// A song added after the current one was wholly decoded follows it late, after `silence` frames of
// underrun; the gap is measured on the output and reported half a second after the change.
TEST_F(PlayerRecoveryTest, AGapBetweenTwoItemsIsReportedByItsSize)
{
    struct Case {
        int silentFrames;
        std::optional<QString> bucket;
    };
    const std::vector<Case> cases{
        {0, std::nullopt},           // joined without a gap
        {882, std::nullopt},         // 20 ms is still fine
        {1323, QStringLiteral("20-50ms")},
        {3 * 4410, QStringLiteral("300-1000ms")},
        {66150, QStringLiteral("1000ms+")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silentFrames);
        usage.clear();
        player->play({songs[0]}, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
        waitForDecoder();
        recorder->pull(512);
        player->poll(); // the first item is heard
        recorder->pull(shortFrames - 512 + c.silentFrames);
        queue->add({songs[1]}, true);
        settle();
        waitForDecoder();
        recorder->pull(1024);
        player->poll();
        settle();
        EXPECT_EQ(queue->currentSong(), songs[1]);
        EXPECT_TRUE(sent(PlaybackSignals::boundaryGap()).empty()); // not before half a second
        time.advanceSeconds(0.6);
        const auto gaps = sent(PlaybackSignals::boundaryGap());
        if (!c.bucket) {
            EXPECT_TRUE(gaps.empty());
        } else {
            ASSERT_EQ(gaps.size(), 1u);
            EXPECT_EQ(gaps[0].parameters.value(QStringLiteral("gap")), *c.bucket);
            EXPECT_EQ(gaps[0].parameters.value(QStringLiteral("route")), QStringLiteral("recording"));
            EXPECT_EQ(gaps[0].parameters.value(QStringLiteral("repeatMode")), QStringLiteral("off"));
            EXPECT_EQ(gaps[0].parameters.value(QStringLiteral("shuffle")), QStringLiteral("0"));
            EXPECT_EQ(gaps[0].parameters.value(QStringLiteral("trimmed")), QStringLiteral("0"));
        }
        // The item heard is the queue's current song: nothing to reconcile.
        EXPECT_TRUE(sent(PlaybackSignals::reconcile()).empty());
        player->stop();
        settle();
    }
}

TEST_F(PlayerRecoveryTest, AGaplessQueueSendsNoSignals)
{
    player->play(songs, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    run(3 * shortFrames + 4096);
    time.advanceSeconds(1);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_TRUE(usage.empty());
}

// The output moves on to the next song while the player has not yet followed: the check half a
// second after the last item change moves the queue to the song heard and keeps its item; while
// paused nothing is touched.
TEST_F(PlayerRecoveryTest, AnOutputAheadOfTheQueueIsCaughtUpWithoutARebuild)
{
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        usage.clear();
        player->play(songs, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
        run(2048); // the first song is heard; its check is due in half a second
        waitForDecoder();
        recorder->pull(shortFrames); // into the second song, not followed
        if (!playing)
            player->pause();
        const auto heard = player->engine().currentToken();
        time.advanceSeconds(0.6);
        settle();
        const auto reconciles = sent(PlaybackSignals::reconcile());
        if (!playing) {
            EXPECT_TRUE(reconciles.empty());
            EXPECT_EQ(queue->currentSong(), songs[0]);
        } else {
            ASSERT_EQ(reconciles.size(), 1u);
            EXPECT_EQ(reconciles[0].parameters.value(QStringLiteral("branch")), QStringLiteral("caughtUp"));
            EXPECT_EQ(reconciles[0].parameters.value(QStringLiteral("nextItemDup")), QStringLiteral("0"));
            EXPECT_EQ(reconciles[0].parameters.value(QStringLiteral("itemCount")), QStringLiteral("2"));
            EXPECT_EQ(reconciles[0].parameters.value(QStringLiteral("shufflingAll")), QStringLiteral("0"));
            EXPECT_EQ(queue->currentSong(), songs[1]);
            // The item heard plays on, and the player now follows it without moving twice.
            player->poll();
            settle();
            EXPECT_EQ(player->engine().currentToken(), heard);
            EXPECT_EQ(queue->currentSong(), songs[1]);
            EXPECT_NEAR(player->currentPlaybackTime(), double(2048 + shortFrames - 22050) / 44100, 0.03);
        }
        player->stop();
        settle();
    }
}

TEST_F(PlayerRecoveryTest, AFailingSongIsReportedAndTwoFailuresInARowSayTheyAreRecovering)
{
    const auto gone = source->add(QStringLiteral("gone"), 0.5, folder->filePath(QStringLiteral("gone.flac")));
    const auto alsoGone = source->add(QStringLiteral("also gone"), 0.5, folder->filePath(QStringLiteral("also.flac")));
    player->play({gone, alsoGone, songs[0]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    run(4096);
    EXPECT_EQ(queue->currentSong(), songs[0]);
    const auto failures = sent(PlaybackSignals::itemFailure());
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].parameters.value(QStringLiteral("recovering")), QStringLiteral("0"));
    EXPECT_EQ(failures[1].parameters.value(QStringLiteral("recovering")), QStringLiteral("1"));
    EXPECT_TRUE(failures[0].parameters.value(QStringLiteral("errorCode")).startsWith(QStringLiteral("Tolva.Decode:")));
}

TEST_F(PlayerRecoveryTest, WithoutAHookSignalsGoNowhere)
{
    CoreTelemetry::setHandler({});
    player->play({songs[0], songs[1]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    run(2 * shortFrames + 2048);
    time.advanceSeconds(1);
    EXPECT_TRUE(usage.empty());
}

// The device goes away mid-song: the default device takes over where the song was, or, when none
// can, the player pauses there with the queue kept and plays on from there once one is back.
TEST_F(PlayerRecoveryTest, ALostOutputPausesOrIsReportedWithTheQueueAndPositionKept)
{
    for (const bool anotherDevice : {true, false}) {
        SCOPED_TRACE(anotherDevice);
        usage.clear();
        const auto longSong = source->add(QStringLiteral("long"), 3.0, folder->filePath(QStringLiteral("long.flac")));
        player->play({longSong, songs[0]}, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
        run(44100);
        const double position = player->currentPlaybackTime();
        ASSERT_NEAR(position, 1.0, 0.05);
        std::vector<QString> lost;
        QObject lostReceiver;
        QObject::connect(&player->events(), &PlayerEvents::outputLost, &lostReceiver,
                         [&lost](const QString& error) { lost.push_back(error); });
        presenter->alerts.clear();
        recorder->setFailsToOpen(!anotherDevice);
        const int opens = recorder->openCount();
        recorder->fail();
        recorder->pull(4096); // a failed device hears nothing
        player->poll();
        settle();
        const auto resets = sent(PlaybackSignals::mediaServicesReset());
        ASSERT_EQ(resets.size(), 1u);
        EXPECT_EQ(resets[0].parameters.value(QStringLiteral("wasPlaying")), QStringLiteral("1"));
        EXPECT_EQ(queue->currentSong(), longSong);
        EXPECT_EQ(queue->active().size(), 2u);
        if (anotherDevice) {
            // The remaining device is opened but says nothing until the user presses play.
            EXPECT_EQ(recorder->openCount(), opens + 1);
            EXPECT_TRUE(player->hasOutput());
            EXPECT_EQ(player->state(), PlaybackState::paused);
            const auto heard = recorder->samples().size();
            recorder->pull(4096);
            player->poll();
            settle();
            EXPECT_EQ(recorder->samples().size(), heard);
            EXPECT_EQ(player->state(), PlaybackState::paused);
            EXPECT_TRUE(lost.empty());
            EXPECT_TRUE(presenter->alerts.empty());
            player->play();
            settle();
        } else {
            EXPECT_FALSE(player->hasOutput());
            EXPECT_EQ(player->state(), PlaybackState::paused);
            ASSERT_EQ(lost.size(), 1u);
            ASSERT_EQ(presenter->alerts.size(), 1u);
            EXPECT_TRUE(presenter->alerts[0].message.contains(player->lastError()));
            recorder->setFailsToOpen(false);
            player->play();
            settle();
            EXPECT_TRUE(player->hasOutput());
        }
        // Either way the song goes on from where it was.
        const auto before = recorder->samples().size();
        run(4096);
        EXPECT_NEAR(player->currentPlaybackTime(), position + 4096.0 / 44100, 0.02);
        const auto& samples = recorder->samples();
        ASSERT_GT(samples.size(), before + 2048);
        const std::int64_t at = static_cast<std::int64_t>(std::llround(position * 44100));
        // The tone continues where it was: compare against the tone itself (16-bit accuracy).
        double worst = 0;
        for (std::size_t i = 0; i < 1024; ++i)
            worst = std::max(worst, std::abs(double(samples[before + 2 * i])
                                             - PlaybackTesting::toneSample(at + std::int64_t(i), 1000, 0.1)));
        EXPECT_LT(worst, 1e-3);
        player->stop();
        settle();
        recorder->clearSamples();
    }
}

std::optional<QString> gainTag(const QString& path)
{
    TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull())
        return std::nullopt;
    const TagLib::PropertyMap properties = file.file()->properties();
    auto it = properties.find("REPLAYGAIN_TRACK_GAIN");
    if (it == properties.end() || it->second.isEmpty())
        return std::nullopt;
    return QString::fromStdString(it->second.front().to8Bit(true));
}

// A song measured while heard whole keeps its gain; the file gets it only when the setting asks,
// and a file that cannot take it is reported.
TEST_F(PlayerRecoveryTest, AMeasuredGainIsWrittenIntoTheFileOnlyWhenAskedFor)
{
    enum class Expect { written, untouched, reported };
    struct Case {
        bool setting;
        bool fileRemoved;
        Expect expect;
    };
    const std::vector<Case> cases{{true, false, Expect::written}, {false, false, Expect::untouched},
                                  {true, true, Expect::reported}};
    Defaults::setBool(true, DefaultsKey::isSoundCheckEnabled());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        Defaults::setBool(c.setting, PlaybackDefaults::writeMeasuredGainToFiles());
        const QString path = folder->filePath(QStringLiteral("measured%1.flac").arg(n++));
        ASSERT_TRUE(QFile::copy(folder->filePath(QStringLiteral("long.flac")), path));
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        const auto song = source->add(QStringLiteral("measured"), 3.0, path);
        std::vector<std::pair<SongPtr, MetadataWriteErrorCode>> failures;
        QObject gainReceiver;
        QObject::connect(
            &player->events(), &PlayerEvents::gainWriteFailed, &gainReceiver,
            [&failures](const SongPtr& failed, MetadataWriteErrorCode error) { failures.emplace_back(failed, error); });
        player->play({song, songs[0]}, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
        if (c.fileRemoved) {
            waitForDecoder(); // what was opened still plays
            QFile::remove(path);
        }
        run(3 * 44100 + 4 * 512); // reaching the next song ends the measurement
        ASSERT_EQ(queue->currentSong(), songs[0]);
        MetadataWriter::fileRewriteQueue().drain();
        settle();
        ASSERT_TRUE(song->normalizationGainDb());
        EXPECT_NEAR(*song->normalizationGainDb(), 2.0, 0.3); // −20 LUFS to ReplayGain's −18
        switch (c.expect) {
        case Expect::written: {
            // The song and the file hold the gain on one scale: ReplayGain 2.0's, to −18 LUFS.
            const auto tag = gainTag(path);
            ASSERT_TRUE(tag);
            EXPECT_NEAR(tag->section(QLatin1Char(' '), 0, 0).toDouble(), *song->normalizationGainDb(), 0.01);
            EXPECT_TRUE(failures.empty());
            break;
        }
        case Expect::untouched: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes);
            EXPECT_TRUE(failures.empty());
            break;
        }
        case Expect::reported:
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].first, song);
            EXPECT_EQ(failures[0].second, MetadataWriteErrorCode::notFound);
            break;
        }
        player->stop();
        settle();
    }
}

// What each kind of file holds of a measured gain, as TagLib reads it: the ReplayGain 2.0 texts, an
// Opus file's R128 value, an MP4 file's iTunes atoms.
std::map<std::string, std::string> loudnessTags(const QString& path)
{
    std::map<std::string, std::string> found;
    TagLib::FileRef file(QFile::encodeName(path).constData());
    if (file.isNull())
        return found;
    for (const auto& [name, values] : file.file()->properties())
        if (!values.isEmpty() && (name.startsWith("REPLAYGAIN_") || name.startsWith("R128_")))
            found[name.to8Bit(true)] = values.front().to8Bit(true);
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file()))
        for (const auto& [atom, item] : mp4->tag()->itemMap())
            if (atom.startsWith("----:com.apple.iTunes:replaygain_") && !item.toStringList().isEmpty())
                found["MP4:" + atom.substr(22).upper().to8Bit(true)] = item.toStringList().front().to8Bit(true);
    return found;
}

// libebur128's reading of interleaved stereo at 44.1 kHz.
double stereoLoudness(const std::vector<float>& samples)
{
    ebur128_state* state = ebur128_init(2, 44100, EBUR128_MODE_I);
    ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
    double value = 0;
    ebur128_loudness_global(state, &value);
    ebur128_destroy(&state);
    return value;
}

TEST_F(PlayerRecoveryTest, AMeasuredGainIsWrittenAsEachKindOfFileKeepsIt)
{
    Defaults::setBool(true, DefaultsKey::isSoundCheckEnabled());
    Defaults::setBool(true, PlaybackDefaults::writeMeasuredGainToFiles());
    struct Case {
        const char* extension;
        const char* gainName;
        const char* peakName; // none: the file keeps no peak
    };
    const Case cases[] = {{"flac", "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK"},
                          {"opus", "R128_TRACK_GAIN", nullptr},
                          {"m4a", "MP4:REPLAYGAIN_TRACK_GAIN", "MP4:REPLAYGAIN_TRACK_PEAK"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString extension = QLatin1String(c.extension);
        const auto song = measureCopy(QStringLiteral("long.") + extension, QStringLiteral("tagged.") + extension);
        const QString path = song->assetUrl().toLocalFile();
        ASSERT_TRUE(song->normalizationGainDb());
        const float gain = *song->normalizationGainDb();
        EXPECT_NEAR(gain, 2.0, 0.4); // the tone measures about −20 LUFS, ReplayGain's reference is −18

        const auto tags = loudnessTags(path);
        ASSERT_TRUE(tags.count(c.gainName)) << tags.size();
        const double written = QString::fromStdString(tags.at(c.gainName)).section(QLatin1Char(' '), 0, 0).toDouble();
        if (std::string(c.extension) == "opus") {
            // Q7.8 decibels that bring the song to −23 LUFS: 5 dB below ReplayGain's gain.
            EXPECT_NEAR(written, (gain - 5) * 256, 1.0);
            EXPECT_EQ(tags.size(), 1u); // no ReplayGain beside it
        } else {
            EXPECT_NEAR(written, gain, 0.01);
        }
        if (c.peakName) {
            ASSERT_TRUE(tags.count(c.peakName));
            EXPECT_NEAR(QString::fromStdString(tags.at(c.peakName)).toDouble(), 0.1, 0.01);
        }
        // Read back, the file asks for the gain it was measured to need.
        const auto read = readSongData(path).normalizationGainDb;
        ASSERT_TRUE(read);
        EXPECT_NEAR(*read, gain, 0.02);
        player->stop();
        settle();
    }
}

// The file is told the song's loudness, as ReplayGain 2.0 tools tell it, with the peak beside it; the
// song itself plays with what the peak leaves, and so does the file when read again.
TEST_F(PlayerRecoveryTest, AWrittenGainIsTheWholeWayToItsLoudnessWithThePeakBeside)
{
    Defaults::setBool(true, DefaultsKey::isSoundCheckEnabled());
    Defaults::setBool(true, PlaybackDefaults::writeMeasuredGainToFiles());
    const auto song = measureCopy(QStringLiteral("spike.flac"), QStringLiteral("spike-measured.flac"));
    const QString path = song->assetUrl().toLocalFile();
    std::vector<float> samples;
    double peak = 0;
    for (int n = 0; n < 3 * 44100; ++n) {
        const double x = 0.01 * std::sin(2 * M_PI * 1000 * n / 44100.0) + (n == 1000 ? 0.8 : 0);
        samples.insert(samples.end(), 2, static_cast<float>(x));
        peak = std::max(peak, std::abs(x));
    }
    ASSERT_TRUE(song->normalizationGainDb());
    // Played 4 dB higher (to −14 LUFS), the boost stops where the peak reaches 0.89.
    EXPECT_NEAR(*song->normalizationGainDb(), 20 * std::log10(0.89 / peak) - 4, 0.01);
    const auto tags = loudnessTags(path);
    ASSERT_TRUE(tags.count("REPLAYGAIN_TRACK_GAIN"));
    EXPECT_NEAR(QString::fromStdString(tags.at("REPLAYGAIN_TRACK_GAIN")).section(QLatin1Char(' '), 0, 0).toDouble(),
                -18.0 - stereoLoudness(samples), 0.1);
    ASSERT_TRUE(tags.count("REPLAYGAIN_TRACK_PEAK"));
    EXPECT_NEAR(QString::fromStdString(tags.at("REPLAYGAIN_TRACK_PEAK")).toDouble(), peak, 0.001);
    const auto read = readSongData(path).normalizationGainDb;
    ASSERT_TRUE(read);
    EXPECT_NEAR(*read, *song->normalizationGainDb(), 0.02);
}

// Two copies of one song: one measured while it plays, the other tagged by another program with the
// ReplayGain 2.0 value of its loudness. Heard one after the other they are equally loud.
TEST_F(PlayerRecoveryTest, ATaggedAndAMeasuredSongOfOneLoudnessPlayEquallyLoud)
{
    Defaults::setBool(true, DefaultsKey::isSoundCheckEnabled());
    Defaults::setBool(false, PlaybackDefaults::writeMeasuredGainToFiles());
    const QString tagged = folder->filePath(QStringLiteral("replaygain.flac"));
    QFile::remove(tagged);
    ASSERT_TRUE(QFile::copy(folder->filePath(QStringLiteral("long.flac")), tagged));
    {
        std::vector<float> samples;
        for (std::int64_t n = 0; n < 3 * 44100; ++n)
            samples.insert(samples.end(), 2, static_cast<float>(PlaybackTesting::toneSample(n, 1000, 0.1)));
        TagLib::FileRef file(QFile::encodeName(tagged).constData());
        TagLib::PropertyMap properties = file.file()->properties();
        properties.replace("REPLAYGAIN_TRACK_GAIN", TagLib::StringList(
            TagLib::String(QString::asprintf("%+.2f dB", -18.0 - stereoLoudness(samples)).toStdString())));
        properties.replace("REPLAYGAIN_TRACK_PEAK", TagLib::StringList("0.100000"));
        file.file()->setProperties(properties);
        ASSERT_TRUE(file.save());
    }
    const auto measured = source->add(QStringLiteral("measured"), 3.0, folder->filePath(QStringLiteral("long.flac")));
    player->play({measured, songs[0]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    run(3 * 44100 + 4 * 512);
    ASSERT_TRUE(measured->normalizationGainDb());
    const auto read = readSongData(tagged).normalizationGainDb;
    ASSERT_TRUE(read);
    const auto fromTag = source->add(QStringLiteral("tagged"), 3.0, tagged);
    fromTag->setNormalizationGainDb(*read);
    player->stop();
    settle();

    // Each is heard alone, from its start, and measured as the listener hears it.
    std::vector<double> heard;
    for (const SongPtr& song : {measured, fromTag}) {
        recorder->clearSamples();
        player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
        run(2 * 44100);
        heard.push_back(stereoLoudness(recorder->samples()));
        player->stop();
        settle();
    }
    EXPECT_NEAR(heard[0], -14.0, 0.3);
    EXPECT_NEAR(heard[1], heard[0], 0.1);
}

TEST(PlaybackSignalsTest, GapsFallIntoTheirBuckets)
{
    const std::vector<std::pair<double, QString>> cases{
        {0.021, QStringLiteral("20-50ms")},   {0.0499, QStringLiteral("20-50ms")},   {0.05, QStringLiteral("50-100ms")},
        {0.1, QStringLiteral("100-300ms")},   {0.3, QStringLiteral("300-1000ms")},   {0.999, QStringLiteral("300-1000ms")},
        {1.0, QStringLiteral("1000ms+")},     {1.5, QStringLiteral("1000ms+")},
    };
    for (const auto& [gap, bucket] : cases)
        EXPECT_EQ(PlaybackSignals::boundaryGapBucket(gap), bucket) << gap;
}

} // namespace
