#pragma once

#include "Tolva/Common/WindowServices.h"
#include "Tolva/Window/RegularContentViewController.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include "../../TolvaCore/LibraryTestFixture.h"
#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include <QCoreApplication>
#include <QListView>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace BrowseTesting {

// A song row with its artist, album and album artist.
inline Tolva::SongRecord browseRow(const char* id, const char* title, const char* artist, const char* album, int track = 0)
{
    Tolva::SongRecord row = LibraryTesting::songRow(QString::fromUtf8(id), QString::fromUtf8(title));
    row.artistName = QString::fromUtf8(artist);
    row.albumArtistName = QString::fromUtf8(artist);
    row.albumTitle = QString::fromUtf8(album);
    row.albumTrackNumber = track;
    return row;
}

// A library of three artists, four albums and mixed scripts; the window's services record what the
// panes ask of them; background work waits until the test runs it.
class BrowseFixture : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        saveRows({browseRow("1", "Blue Monday", "New Order", "Power, Corruption & Lies", 1),
                  browseRow("2", "Age of Consent", "New Order", "Power, Corruption & Lies", 2),
                  browseRow("3", "Ceremony", "New Order", "Substance", 1),
                  browseRow("4", "Teardrop", "Massive Attack", "Mezzanine", 1),
                  browseRow("5", "Angel", "Massive Attack", "Mezzanine", 2),
                  browseRow("6", "Café del Mar", "Energy 52", "Café del Mar", 1),
                  browseRow("7", "Звезда", "Кино", "Звезда по имени Солнце", 1)});
        changeLibrary();
        services.library = library;
        services.play = [this](const Tolva::SongList& songs, std::size_t start) {
            played = LibraryTesting::identifiers(songs);
            playedFrom = start;
        };
        services.perform = [this](Tolva::MenuCommand command) { performed.push_back(command); };
        services.shuffleLibraryFrom = [this](const Tolva::SongPtr& song) { shuffledFrom << song->identifier(); };
        services.playSearchResult = [this](const Tolva::SongPtr& song) { playedResults << song->identifier(); };
        services.selectSongs = [this](const Tolva::SongList& songs) { selected = LibraryTesting::identifiers(songs); };
        services.inBackground = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
        services.routes.openAlbum = [this](const Tolva::AlbumPtr& album) { openedAlbums << album->title().value_or(QString()); };
        services.routes.openArtist = [this](const Tolva::ArtistPtr& artist) { openedArtists << artist->name().value_or(QString()); };
        services.routes.openPlaylist = [this](const QString& key) { openedPlaylists << key; };
        services.routes.openCollection = [this](const Tolva::PlaylistPtr& collection) { openedCollections << collection->name().value_or(QString()); };
        services.routes.push = [this](QWidget* page) { pushed.emplace_back(page); };
    }

    void TearDown() override
    {
        window.reset();
        pushed.clear();
        owned.reset();
        LibraryFixture::TearDown();
    }

    // The library changed: caches rebuild and every pane hears of it.
    void changeLibrary()
    {
        bumpVersion();
        settle();
        library->changes().notifyDataUpdate(Tolva::LibraryChangePayload::fullRefresh());
    }

    void finishWork()
    {
        for (int round = 0; round < 4; ++round) {
            time.runPending();
            while (!jobs.empty()) {
                auto job = std::move(jobs.front());
                jobs.pop_front();
                job();
            }
            time.runPending();
            // Views lay their items out on Qt's own timers.
            QCoreApplication::processEvents();
        }
    }

    // The keyboard rests long enough for the window to preview what it rests on.
    void restKeyboard()
    {
        time.advanceSeconds(1.0);
        finishWork();
    }

    template <class Widget>
    Widget* shown(Widget* widget, QSize size = QSize(700, 500))
    {
        owned.reset(widget);
        widget->resize(size);
        widget->show();
        finishWork();
        return widget;
    }

    // The window's regular layout whose sections show the screen `make` builds, the keyboard moved into it
    // from the sidebar by Right; none when no screen was made. It lives until the next call or the test's end.
    QWidget* screenInWindow(const std::function<QWidget*()>& make, QSize size = QSize(1500, 700))
    {
        window.reset();
        windowScreen = nullptr;
        auto pages = std::make_shared<Tolva::PageFactories>();
        pages->section = [this, make](Tolva::LibrarySection, const Tolva::WindowServices&) { return windowScreen = make(); };
        Tolva::WindowServices windowServices = services;
        windowServices.pages = pages;
        window = std::make_unique<Tolva::RegularContentViewController>(windowServices);
        window->resize(size);
        window->show();
        finishWork();
        window->select(QStringLiteral("Albums"));
        finishWork();
        if (windowScreen) {
            window->sidebar()->setFocus();
            QTest::keyClick(window->sidebar(), Qt::Key_Right);
        }
        return windowScreen;
    }

    Tolva::WindowServices services;
    std::unique_ptr<Tolva::RegularContentViewController> window;
    QWidget* windowScreen = nullptr;
    std::deque<std::function<void()>> jobs;
    QStringList played;
    std::size_t playedFrom = 0;
    std::vector<Tolva::MenuCommand> performed;
    QStringList shuffledFrom;  // songs the whole library was shuffled from
    QStringList playedResults; // search results played after the current song
    QStringList selected;
    QStringList openedAlbums;
    QStringList openedArtists;
    QStringList openedPlaylists;
    QStringList openedCollections;
    std::vector<std::unique_ptr<QWidget>> pushed;
    std::unique_ptr<QWidget> owned;
};

} // namespace BrowseTesting
