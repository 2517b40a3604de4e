#pragma once

#include "CollationTestSupport.h"
#include "LibraryTestFixture.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace LibraryTesting {

// A testing library of nine hand-made songs, in English:
//   alpha    "Alpha" by Solo on "Solo Album" (2001), liked, played 5 times, by Writer
//   beta     "Beta" by Solo on "Solo Album", flac, hidden and liked
//   echo     "Alpha" by Solo on "Solo Album", a system-library item (a duplicate of alpha)
//   gamma    "Gamma" by Solo on the compilation "Mix Tape", wav, Jazz, skipped when shuffling
//   delta    "Delta" by Guest on "Mix Tape" (Guest has no album of their own)
//   wall     "The Wall" by The Pillows on "The Wall" (1979)
//   joga     "Jóga" by Björk on "Homogenic" (1997)
//   pieces   "50% off_sale" by Björk on "Homogenic"
//   loose    "Loose" by Café Tacvba, without album
class SmallLibraryFixture : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        fill();
    }

    static Tolva::SongRecord row(const char* id, const char* title, const char* albumArtist, const char* album,
                                 int minutes)
    {
        auto row = songRow(QString::fromUtf8(id), QString::fromUtf8(title));
        if (albumArtist) {
            row.albumArtistName = QString::fromUtf8(albumArtist);
            row.artistName = row.albumArtistName;
        }
        if (album)
            row.albumTitle = QString::fromUtf8(album);
        row.format = QStringLiteral("mp3");
        row.dateAdded = row.dateAdded.addSecs(60 * minutes);
        return row;
    }

    static Tolva::SongRecord compilationTrack(const char* id, const char* title, const char* artist, int track,
                                              int minutes)
    {
        auto track_ = row(id, title, nullptr, "Mix Tape", minutes);
        track_.artistName = QString::fromUtf8(artist);
        track_.isPartOfCompilation = true;
        track_.albumTrackNumber = track;
        return track_;
    }

    void fill()
    {
        auto alpha = row("alpha", "Alpha", "Solo", "Solo Album", 1);
        alpha.yearReleased = 2001;
        alpha.albumTrackNumber = 1;
        alpha.composer = QStringLiteral("Writer");
        auto beta = row("beta", "Beta", "Solo", "Solo Album", 2);
        beta.albumTrackNumber = 2;
        beta.format = QStringLiteral("flac");
        auto echo = row("echo", "Alpha", "Solo", "Solo Album", 0);
        echo.isSystemLibraryItem = true;
        auto gamma = compilationTrack("gamma", "Gamma", "Solo", 1, 3);
        gamma.format = QStringLiteral("wav");
        gamma.genre = QStringLiteral("Jazz");
        auto delta = compilationTrack("delta", "Delta", "Guest", 2, 4);
        auto wall = row("wall", "The Wall", "The Pillows", "The Wall", 5);
        wall.yearReleased = 1979;
        auto joga = row("joga", "Jóga", "Björk", "Homogenic", 6);
        joga.yearReleased = 1997;
        auto pieces = row("pieces", "50% off_sale", "Björk", "Homogenic", 7);
        auto loose = row("loose", "Loose", "Café Tacvba", nullptr, 8);
        saveRows({alpha, beta, echo, gamma, delta, wall, joga, pieces, loose});

        saveUserData("alpha", [](Tolva::UserMetadataRecord& user) {
            user.isFavorite = true;
            user.playCount = 5;
            user.dateLastPlayed = QDateTime::fromSecsSinceEpoch(1'700'100'000, Qt::UTC);
        });
        saveUserData("beta", [](Tolva::UserMetadataRecord& user) { user.isHidden = user.isFavorite = true; });
        saveUserData("gamma", [](Tolva::UserMetadataRecord& user) {
            user.skipWhenShuffling = true;
            user.skipCount = 2;
        });
        bumpVersion();
    }

    static void setAlbumSorting(qint64 library, qint64 inArtist = 2)
    {
        VeskKitCore::Defaults::setInteger(library, Tolva::DefaultsKey::albumSortingInLibrary());
        VeskKitCore::Defaults::setInteger(inArtist, Tolva::DefaultsKey::albumSortingInArtist());
    }

    template <class Entities>
    static QStringList names(const Entities& entities)
    {
        QStringList result;
        for (const auto& entity : entities)
            result << entityName(*entity);
        return result;
    }

    void saveUserData(const char* id, const std::function<void(Tolva::UserMetadataRecord&)>& change)
    {
        auto user = userRow(QString::fromUtf8(id));
        change(user);
        saveUser(user);
    }

    static QStringList sortedIds(const Tolva::SongList& songs)
    {
        QStringList result = identifiers(songs);
        result.sort();
        return result;
    }

    CollationTesting::LanguageScope english;

private:
    static QString entityName(const Tolva::Album& album) { return album.title().value_or(QString()); }
    static QString entityName(const Tolva::Artist& artist) { return artist.name().value_or(QString()); }
    static QString entityName(const Tolva::Song& song) { return song.identifier(); }
    static QString entityName(const Tolva::Playlist& playlist) { return playlist.name().value_or(QString()); }
};

} // namespace LibraryTesting
