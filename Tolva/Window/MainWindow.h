#pragma once

#include "Tolva/Common/WindowServices.h"
#include "Tolva/Shell/WindowCommandAnswering.h"

#include "TolvaUI/Theme/Theme.h"

#include <QMainWindow>
#include <QPalette>

#include <memory>
#include <vector>

namespace Tolva {

class HybridPlayer;
class NoticeStack;
class RegularLayoutController;
class SearchPresentation;
class WindowLayoutSwitch;

// The main window: the notice banners above whichever layout the width chooses (the compact one below
// 480 points, the regular one otherwise). Requests from outside (open the player, view an album, an
// artist or a playlist) act on the layout on screen. It follows the player to name the song playing, and
// gives its standard widgets the theme's colours through the palette. It carries out the menu's window
// commands in the layout on screen. GUI thread.
class MainWindow : public QMainWindow, public Themable, public WindowCommandAnswering {
    Q_OBJECT
public:
    // Narrower than the compact layout's limit, so that narrowing the window reaches that layout.
    static constexpr QSize minimumWindowSize{360, 420};

    MainWindow(WindowServices services, std::weak_ptr<HybridPlayer> player, QWidget* parent = nullptr);
    ~MainWindow() override;

    NoticeStack* noticeStack() const { return notices_; }
    WindowLayoutSwitch* layoutSwitch() const { return layouts_; }
    RegularLayoutController* regularLayout() const { return regular_; }
    // The search over the window; none when no part provides search results.
    SearchPresentation* search() const { return search_; }

    static QPalette paletteFor(const Theme& theme, const QPalette& base);

    void themeDidChange() override;

    // The player of the layout on screen: the full-screen artwork, or the compact layout's player screen.
    void openPlayer();
    // An activity the shell continues (the application's prefix and ".viewAlbum", ".viewArtist" or
    // ".viewPlaylist", with "name" and, for albums, "artist"): looked up off the GUI thread, then opened
    // in the layout on screen. Anything it does not name is ignored.
    void continueActivity(const QString& type, const QVariantMap& userInfo);
    // The settings an appearance writes: "didLaunch" and the short version, "didLaunch" and the build.
    static void recordLaunch();
    // An album, artist or playlist opened in the layout on screen.
    void openEntity(const MediaEntityPtr& entity);

    // Go to Album and Go to Artist while the first song has one, Add to Playlist while there are songs,
    // the columns and Next and Previous Item in the wide layout only; its other commands always.
    bool answers(MenuCommand command, const SongList& songs) const override;
    void perform(MenuCommand command, const SongList& songs) override;

protected:
    // Edits in the inspector are saved before the window goes.
    void closeEvent(QCloseEvent* event) override;
    // Every appearance records that this version and this build have been launched.
    void showEvent(QShowEvent* event) override;

private:
    void showNowPlaying();
    void installSearch(QWidget* over);
    SearchPull searchPull();

    std::weak_ptr<HybridPlayer> player_;
    WindowServices services_;
    NoticeStack* notices_;
    RegularLayoutController* regular_;
    WindowLayoutSwitch* layouts_;
    SearchPresentation* search_ = nullptr;
};

} // namespace Tolva
