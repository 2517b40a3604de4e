// What leaves the device for a nearby one, at 50,000 songs in 27 sections and 4,000 albums: the
// library's JSON text (with user state), the archived snapshot, and the folder tree of the same songs.
#include "TolvaCore/Library/Presentation/FolderTreeBuilder.h"
#include "TolvaCore/Library/Export/LibraryJSONWriter.h"
#include "TolvaCore/Library/Export/PortableSnapshotBuilder.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// With 12 songs to an album and four albums to an artist, 50,000 songs fill 4,166 albums with 8
// songs over, and 1,041 artists of 48 songs each with 32 songs over.
constexpr int songCount = 50'000;
constexpr int songsPerAlbum = 12;
constexpr int albumsPerArtist = 4;
constexpr int sectionCount = 27;

// Filled by makeLibrary() before the benchmarks read them. The section vectors get their full size
// here because makeLibrary() indexes them by a remainder of sectionCount and does not grow them.
Tolva::SongList songs;
std::vector<Tolva::SongList> songSections(sectionCount);
std::vector<Tolva::AlbumList> albumSections(sectionCount);
std::vector<Tolva::ArtistList> artistSections(sectionCount);

// Appends to the lists above without clearing them, so it must run once per process. A song is one
// shared object in the flat list, its section, its album and its artist. Only full groups become
// Album or Artist objects; the songs left over at the end are still in songs and songSections.
void makeLibrary()
{
    Tolva::AlbumList artistAlbums;
    Tolva::SongList artistSongs;
    for (int index = 0; index < songCount; ++index) {
        // Song 61 falls in album 5 (61 / 12) of artist 1 (5 / 4), and its track number is 61 % 12
        // + 1 = 2.
        const int album = index / songsPerAlbum;
        const int artist = album / albumsPerArtist;
        Tolva::Song::Parameters parameters;
        const QString artistName = QStringLiteral("Artist %1").arg(artist);
        const QString albumTitle = QStringLiteral("Album %1 / Disc").arg(album);
        // The two names go in with one arg() call, and the track number then fills the remaining
        // %3. The slash in the album title splits the path, so an album adds two folder levels:
        // "Album 5 " and, inside it, " Disc".
        parameters.assetUrl = QUrl::fromLocalFile(
            QStringLiteral("/music/Tolva/%1/%2/%3 Track.flac").arg(artistName, albumTitle).arg(index % songsPerAlbum + 1));
        // The quotes have to be escaped in JSON, and the dash and umlauts take more than one byte
        // each in UTF-8.
        parameters.title = QStringLiteral("Song \"%1\" – Überlänge").arg(index);
        parameters.artistName = artistName;
        parameters.albumArtistName = artistName;
        parameters.albumTitle = albumTitle;
        parameters.genre = QStringLiteral("Rock");
        parameters.albumTrackNumber = index % songsPerAlbum + 1;
        parameters.albumTrackCount = songsPerAlbum;
        parameters.yearReleased = 1960 + album % 60;
        parameters.playbackDuration = 180.25 + index % 97;
        parameters.format = QStringLiteral("flac");
        parameters.fileSize = 30'000'000 + index;
        parameters.sampleRate = 44100.0f;
        parameters.normalizationGainDb = -6.2f;
        auto song = std::make_shared<Tolva::Song>(parameters);
        song->setPlayCount(index % 13);
        songs.push_back(song);
        // Dealt out in turn, so neighbouring songs land in different sections: songs 0 and 27
        // share section 0, song 1 is in section 1.
        songSections[index % sectionCount].push_back(song);
        artistSongs.push_back(song);
        // True on the last track of an album. artistSongs then holds at least 12 songs, since it
        // is emptied only where an album ends too, so the range of the last 12 is valid and is
        // exactly this album.
        if ((index + 1) % songsPerAlbum == 0) {
            const Tolva::SongList albumSongs(artistSongs.end() - songsPerAlbum, artistSongs.end());
            auto made = std::make_shared<Tolva::Album>(albumTitle, artistName, albumSongs, false, songsPerAlbum,
                                                       parameters.yearReleased);
            albumSections[album % sectionCount].push_back(made);
            artistAlbums.push_back(made);
            // First true at song 47, which ends album 3: artist 0 gets four albums and 48 songs.
            // Clearing both lists afterwards keeps these out of the next artist.
            if ((album + 1) % albumsPerArtist == 0) {
                artistSections[artist % sectionCount].push_back(
                    std::make_shared<Tolva::Artist>(artistName, artistAlbums, artistSongs));
                artistAlbums.clear();
                artistSongs.clear();
            }
        }
    }
}

void BM_WriteLibraryJSON(benchmark::State& state)
{
    // Built once before the loop, so gathering the content is not timed and every iteration writes
    // the same timestamp.
    const Tolva::LibraryJSONContent content{.generatedAt = QDateTime::currentDateTimeUtc(),
                                            .artistSections = artistSections,
                                            .albumSections = albumSections,
                                            .songSections = songSections,
                                            .playlists = {},
                                            .albumSortingInArtist = 0};
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = Tolva::LibraryJSONWriter::writeDocument(content, true);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // The size of the last document written, in units of 1,000,000 bytes.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteLibraryJSON)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildPortableSnapshot(benchmark::State& state)
{
    for (auto _ : state) {
        // A new builder for each iteration, so its construction is part of the measured time.
        Tolva::PortableSnapshotBuilder builder(songs);
        const auto snapshot = builder.build({.artistSections = artistSections,
                                             .albumSections = albumSections,
                                             .songSections = songSections,
                                             .playlists = {}});
        benchmark::DoNotOptimize(snapshot.get());
        // Queued events are handled off the clock, so they don't pile up over the iterations. The
        // snapshot and the builder are destroyed at the end of the loop body, after timing has
        // resumed, so their destruction is measured.
        state.PauseTiming();
        QCoreApplication::processEvents(); // the copies' queued "may report" steps
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildPortableSnapshot)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildFolderTree(benchmark::State& state)
{
    int folders = 0;
    for (auto _ : state) {
        const Tolva::FolderNode tree =
            Tolva::FolderTreeBuilder::buildTree(songs, QUrl::fromLocalFile(QStringLiteral("/music/Tolva")));
        // Read inside the loop because the tree lives for one iteration only; the counter reports
        // the last value.
        folders = tree.subfolderCount();
        benchmark::DoNotOptimize(folders);
    }
    state.counters["artist_folders"] = folders;
}
BENCHMARK(BM_BuildFolderTree)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The library is made in the set-up step, outside the benchmark loops; returning true reports
    // success.
    return BenchSupport::runBenchmarks(argc, argv, {.setUp = [] {
                                           makeLibrary();
                                           return true;
                                       }});
}
