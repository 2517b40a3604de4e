#include "Tolva/Window/MainWindow.h"

#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Window/PlayerBar.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SongsPane.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueTypes.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace Tolva {

MainWindow::MainWindow(WindowServices services, std::weak_ptr<HybridPlayer> player, QWidget* parent)
    : QMainWindow(parent), player_(std::move(player))
{
    setMinimumSize(minimumWindowSize);
    installCompactScreens(services);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    notices_ = new NoticeStack(content);
    column->addWidget(notices_);
    regular_ = new RegularLayoutController(std::move(services));
    layouts_ = new WindowLayoutSwitch(regular_, content);
    column->addWidget(layouts_, 1);
    setCentralWidget(content);

    QPointer<MainWindow> self(this);
    auto& center = VeskKitCore::NotificationCenter::defaultCenter();
    for (const QString& name : {PlayerNotifications::stateChanged(), QueueNotifications::currentItemChanged()})
        observations_.push_back(center.addObserver(name, nullptr, [self](const VeskKitCore::Notification&) {
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->showNowPlaying();
            });
        }));
    showNowPlaying();
    themeDidChange();
}

MainWindow::~MainWindow()
{
    // The compact screens' factory holds this window's services; later screens are placeholders again.
    CompactScreens::setFactory(RegularContentViewController::songsKey, {});
}

QPalette MainWindow::paletteFor(const Theme& theme, const QPalette& base)
{
    const Theme::Color& colors = theme.colors;
    QPalette palette = base;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, colors.contentBackground);
        palette.setColor(group, QPalette::Base, colors.contentBackground);
        palette.setColor(group, QPalette::AlternateBase, colors.softBackground());
        palette.setColor(group, QPalette::Button, colors.softBackground());
        for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
            palette.setColor(group, text, colors.text.primary);
        palette.setColor(group, QPalette::PlaceholderText, colors.text.tertiary);
        palette.setColor(group, QPalette::Highlight, colors.selectionTint());
        palette.setColor(group, QPalette::Mid, colors.separator);
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, colors.text.tertiary);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colors.text.tertiary);
    return palette;
}

void MainWindow::themeDidChange()
{
    setPalette(paletteFor(Theme::current(), QApplication::palette()));
}

void MainWindow::installCompactScreens(const WindowServices& services)
{
    CompactScreens::setFactory(RegularContentViewController::songsKey, [services](const CompactScreenRequest&) {
        return new SongsPane(services.library, {services.play, services.perform, services.selectSongs, services.inBackground});
    });
}

void MainWindow::showNowPlaying()
{
    const auto player = player_.lock();
    const SongPtr song = player ? player->currentSong() : nullptr;
    const bool playing = player && player->state() == PlaybackState::playing;
    regular_->playerBar()->setNowPlaying(song ? song->title().value_or(QString()) : QString(),
                                         song ? song->artistName().value_or(QString()) : QString(), playing);
}

} // namespace Tolva
