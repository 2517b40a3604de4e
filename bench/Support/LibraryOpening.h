#pragma once

// Opening and closing a library file as the program does, for the benchmarks that measure it. Header
// only: the support library does not link the library's own code.
#include "TolvaCore/Library/Library.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

namespace BenchSupport {

// Ready: the database is open, the start-up load has run and the library has loaded on the main
// thread (its stored playlists handed over), which starts its background work as in the program.
inline std::shared_ptr<Tolva::Library> openLibrary(const QString& path)
{
    auto library = Tolva::Library::create(
        Tolva::LibraryConfiguration{.location = Tolva::LibraryDatabase::Location::onDisk(path), .beforeOpening = {}});
    bool loaded = false;
    library->whenLoaded([&loaded] { loaded = true; });
    while (!loaded) {
        library->waitForQueuedWrites();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return library;
}

// Also waits for the search preparation the opening starts in the background, so that what it builds
// counts in the peak and the library is released here rather than by the preparation.
inline void closeLibrary(std::shared_ptr<Tolva::Library>& library)
{
    library->search().waitForPreparation();
    library->waitForQueuedWrites();
    QCoreApplication::processEvents();
    library.reset();
}

// Stores a new title for one song the way an edit is stored (a mirror write naming its song), so the
// library version moves with the song's identifier. Alternates between two titles.
inline void retitleOneSong(Tolva::Library& library, int round)
{
    static Tolva::SongPtr song;
    if (!song)
        song = library.search().searchSongs(QStringLiteral("e")).first();
    song->setTitle(round % 2 ? QStringLiteral("Retitled Song") : QStringLiteral("Another Title"));
    library.mirror().mirrorUpsertSync({song}, false);
}

} // namespace BenchSupport
