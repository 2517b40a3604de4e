/*
 * Starts a real player on a recording audio output, pauses it and pictures the views that show it:
 * the bar at three widths, the full-screen page, the queue with a toast, the compact player and
 * the equaliser. Each view lives in its own block and is gone before the next is made, while the
 * player, queue and artwork are shared by all. Within a block the order matters, because each
 * picture starts from the state the one before left. Stored settings are changed for some
 * pictures, and the event queue is then run so that the views follow.
 */
#include "Tolva/Pictures/PlayerPictures.h"

#include "Tolva/Compact/CompactPlayerScreen.h"
#include "Tolva/Player/Bar/PlayerCard.h"
#include "Tolva/Player/Bar/QueuedSongsToast.h"
#include "Tolva/Player/Bar/RegularPlayerBar.h"
#include "Tolva/Player/Equalizer/EqualizerPresets.h"
#include "Tolva/Player/Equalizer/EqualizerSceneDelegate.h"
#include "Tolva/Player/FullScreen/ArtworkPinch.h"
#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/FullScreen/PlayerSecondaryModes.h"
#include "Tolva/Player/Lyrics/LyricsPanel.h"
#include "Tolva/Player/PlayerStateHub.h"
#include "Tolva/Player/UpNext/UpNextList.h"
#include "Tolva/Player/Visualizer/VisualizerView.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Audio/AudioTap.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pictures {

using namespace Tolva;

namespace {

// Draws a gradient with a pale disc in the middle. The radius follows the shorter side, so the
// disc stays round and inside the picture: 168 for 600 × 600 and 126 for 900 × 450.
QImage madeArtwork(QSize size = QSize(600, 600))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(232, 110, 60));
    gradient.setColorAt(1, QColor(70, 40, 140));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 70));
    const double radius = std::min(size.width(), size.height()) * 0.28;
    painter.drawEllipse(QPointF(size.width() / 2.0, size.height() / 2.0), radius, radius);
    return image;
}

TimedLyrics madeLyrics()
{
    TimedLyrics lyrics;
    const char* lines[] = {"Morning light upon the water", "Every wave a little brighter", "Hold the day before it's over",
                           "Carry me a little further", "Morning light upon the water", "Sing it slower, sing it lighter"};
    // The lines start at 4, 9, 14, 19, 24 and 29 seconds. The pages below ask for 9.5, which falls
    // in the second line; move these times and another line is highlighted.
    double at = 4;
    for (const char* line : lines) {
        lyrics.lines.push_back({at, QString::fromUtf8(line)});
        at += 5;
    }
    return lyrics;
}

// The theme's page colour behind a screen drawn alone.
void fillWithPage(QWidget& holder)
{
    QPalette palette = holder.palette();
    palette.setColor(QPalette::Window, Theme::current().colors.contentBackground);
    holder.setPalette(palette);
    holder.setAutoFillBackground(true);
}

} // namespace

void savePlayerPictures(const QString& prefix, const std::shared_ptr<Library>& library,
                        const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const SongList songs = library ? library->songs() : SongList{};
    if (songs.size() < 4)
        return;
    auto queue = Queue::create(Queue::Options{QueueSongSource::library(LibraryHolder::of(library)), {}, false});
    auto output = std::make_unique<Platform::RecordingAudioOutput>();
    // Kept because the player takes the output over by move in the next statement. It is used
    // further down to set the list of devices, while the player is still alive.
    Platform::RecordingAudioOutput* outputs = output.get();
    auto player = HybridPlayer::create(HybridPlayer::Options{queue, std::move(output), false, library});
    // The list holds pointers, so the lyrics are set on the song object itself. This comes before
    // play(), so they are there when playback starts with that list.
    songs.front()->setTimedLyrics(madeLyrics());
    player->play(songs, false, nullptr, 0, RepeatMode::all);
    player->addToQueue({songs[5], songs[6]}, true);
    // The position is set before the pause and then stands still, so the time rows do not move
    // from one picture to the next.
    player->setCurrentPlaybackTime(71.5);
    player->pause();
    const QImage artwork = madeArtwork();
    PlayerHubServices services;
    services.player = player;
    // Answers at once and with the same picture for whatever song is asked for, so artwork is
    // there before the first picture is saved.
    services.loadArtwork = [artwork](const SongPtr&, std::function<void(const QImage&)> done) { done(artwork); };
    // The equaliser on, with a preset whose curve shows.
    player->setEqualizerEnabled(true);
    VeskKitCore::Defaults::setString(QStringLiteral("EQ.Rock"), EqualizerPresets::selectedPresetKey());
    // The preset's name and its gains are set separately here, so this index has to stay that of
    // the preset named above; otherwise the name shown and the curve would not match.
    const auto& rock = EqualizerPresets::builtIns()[6];
    for (int band = 0; band < 8; ++band)
        player->setGain(rock.values[std::size_t(band)], band, true);

    // A new bar and a new hub are made for each width, so no layout carries over from the wider
    // one before.
    for (int width : {1100, 800, 650}) {
        RegularPlayerBar bar;
        bar.resize(width, bar.height());
        auto* hub = new PlayerStateHub(&bar, &bar, &bar, services);
        hub->setUp();
        bar.show();
        save(&bar, prefix + QStringLiteral("player-bar-%1.png").arg(width));
    }
    {
        FullScreenPlayer page(player);
        page.resize(1440, 900);
        // For the bar one widget fills all three places; here the controls fill the first two and
        // the page itself the third.
        auto* hub = new PlayerStateHub(page.controls(), page.controls(), &page, services);
        hub->setUp();
        page.show();
        save(&page, prefix + QStringLiteral("full-screen.png"));
        // Zoomed by the keyboard, two steps in.
        page.artworkPinch()->zoomBy(ArtworkPinch::keyStep * ArtworkPinch::keyStep, page.artworkRect().center());
        save(&page, prefix + QStringLiteral("full-screen-zoomed.png"));
        // Back to the unzoomed artwork, so that the lyrics and queue pictures do not start from
        // the zoomed state.
        page.artworkPinch()->resetZoom();
        page.showLyrics(true);
        // The player is paused at 71.5, past the last line's start at 29, so the time is given by
        // hand. 9.5 lies between 9 and 14 and picks "Every wave a little brighter".
        page.lyricsPanel()->timedModel()->updateCurrentLine(9.5);
        save(&page, prefix + QStringLiteral("full-screen-lyrics.png"));
        page.showUpNext(true);
        save(&page, prefix + QStringLiteral("full-screen-up-next.png"));
        page.showUpNext(false);
        // The visualiser over the artwork, fed two tones as the audio thread would.
        page.showVisualizer(true);
        // Two samples for each frame, left and right in turn: frame i is at 2 * i and 2 * i + 1.
        std::vector<float> tones(2 * VisualizerTap::capacity);
        for (int frame = 0; frame < 40; ++frame) {
            for (int i = 0; i < VisualizerTap::capacity; ++i) {
                // The sample count runs on from one buffer to the next, so the waves continue
                // without a jump. Starting each buffer at zero would break the tones at every
                // seam.
                const double t = (frame * VisualizerTap::capacity + i) / 44100.0;
                // 220 Hz on the left and 330 Hz on the right, shifted by 0.6, so the two channels
                // differ. At 0.7 the samples stay within -1 to 1.
                tones[std::size_t(2 * i)] = float(0.7 * std::sin(2 * M_PI * 220 * t));
                tones[std::size_t(2 * i + 1)] = float(0.7 * std::sin(2 * M_PI * 330 * t + 0.6));
            }
            player->engine().tap().visualizer().write(tones.data(), VisualizerTap::capacity, 2);
            // Each buffer is written before the view takes a step, so all forty steps have new
            // sound to work on.
            page.visualizer()->frame();
        }
        save(&page, prefix + QStringLiteral("full-screen-visualizer.png"));
        page.showVisualizer(false);
    }
    {
        QWidget holder;
        holder.resize(360, 480);
        fillWithPage(holder);
        auto* list = new UpNextList(player, &holder);
        list->setGeometry(holder.rect());
        holder.show();
        save(&holder, prefix + QStringLiteral("up-next.png"));
        // A child added later lies above its siblings, so the toast covers part of the queue list,
        // which stays visible behind it.
        auto* toast = new QueuedSongsToast(&holder);
        toast->present({songs[2], songs[3]});
        save(&holder, prefix + QStringLiteral("toast.png"));
    }
    {
        // The compact player over a plain page: collapsed to the mini player, half way, expanded, and in
        // its two secondary modes.
        QWidget page;
        page.resize(390, 760);
        fillWithPage(page);
        auto* screen = new CompactPlayerScreen(player, {}, {}, &page);
        screen->setGeometry(page.rect());
        page.show();
        save(&page, prefix + QStringLiteral("compact-player-collapsed.png"));
        // Just lifted: the mini player's row grows towards where the card's title will be as it fades.
        screen->setExpansionProgress(0.12, false);
        save(&page, prefix + QStringLiteral("compact-player-lifting.png"));
        screen->setExpansionProgress(0.5, false);
        screen->expandedCard()->setArtwork(artwork);
        // The backdrop's picture is made off the GUI thread.
        VeskKitCore::waitForBackgroundWork();
        // Waiting for the work is not enough: its result comes back to the GUI thread through the
        // event queue and is taken in here, before the picture.
        QCoreApplication::processEvents();
        save(&page, prefix + QStringLiteral("compact-player-moving.png"));
        // Nearly open: the time slider grows out of the mini player's line, the labels fade in.
        screen->setExpansionProgress(0.85, false);
        save(&page, prefix + QStringLiteral("compact-player-opening.png"));
        screen->setExpansionProgress(1.0, true);
        save(&page, prefix + QStringLiteral("compact-player.png"));
        // The output devices the route button lists.
        PlayerCard* card = screen->expandedCard();
        {
            outputs->setDevices({{QString(), QStringLiteral("Built-in Audio Analog Stereo")},
                                 {QStringLiteral("usb"), QStringLiteral("USB DAC")},
                                 {QStringLiteral("hdmi"), QStringLiteral("HDMI / DisplayPort")}});
            card->routeButton()->click();
            // The menu is looked up by its object name. If no child of the card has that name,
            // this picture is left out without any message.
            if (auto* menu = card->findChild<QMenu*>(QStringLiteral("outputDeviceMenu"))) {
                save(menu, prefix + QStringLiteral("compact-player-devices.png"));
                menu->hide();
            }
        }
        // The transport under the time row and the volume row at the foot, the like button in place of
        // the route button; and a wide artwork in its own shape.
        VeskKitCore::Defaults::setInteger(2, DefaultsKey::compactPlayerGravity());
        VeskKitCore::Defaults::setBool(true, DefaultsKey::compactPlayerLikeButton());
        // Lets the card take in the two changed settings before it is pictured.
        QCoreApplication::processEvents();
        // Twice as wide as high, unlike the square cover used elsewhere; the square one is put
        // back before the next picture.
        card->setArtwork(madeArtwork(QSize(900, 450)));
        save(&page, prefix + QStringLiteral("compact-player-gravity-2.png"));
        VeskKitCore::Defaults::setInteger(1, DefaultsKey::compactPlayerGravity());
        VeskKitCore::Defaults::setBool(false, DefaultsKey::compactPlayerLikeButton());
        QCoreApplication::processEvents();
        card->setArtwork(artwork);
        save(&page, prefix + QStringLiteral("compact-player-gravity-1.png"));
        // The gravity goes back to 0 before the secondary modes, so both are pictured with that
        // layout and with the route button in its place.
        VeskKitCore::Defaults::setInteger(0, DefaultsKey::compactPlayerGravity());
        QCoreApplication::processEvents();
        screen->secondaryModes().setMode(PlayerSecondaryMode::upNext);
        save(&page, prefix + QStringLiteral("compact-player-up-next.png"));
        screen->secondaryModes().setMode(PlayerSecondaryMode::lyrics);
        // The panel and its timed model are both checked, as either may be missing; the picture is
        // then saved without a line being chosen.
        if (LyricsPanel* lyrics = screen->secondaryModes().lyricsPanel(); lyrics && lyrics->timedModel())
            lyrics->timedModel()->updateCurrentLine(9.5);
        save(&page, prefix + QStringLiteral("compact-player-lyrics.png"));
        screen->secondaryModes().setMode(std::nullopt);
    }
    {
        // The new window is handed over as a plain pointer, so it is owned here and deleted at the
        // end of the block.
        std::unique_ptr<QWidget> window(EqualizerSceneDelegate::makeWindow(player));
        window->show();
        save(window.get(), prefix + QStringLiteral("equalizer.png"));
    }
    // Comes last, when the views above have been destroyed with their blocks, so none of them is
    // pictured in the stopped state.
    player->stop();
}

} // namespace Pictures
