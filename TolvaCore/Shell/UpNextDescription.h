#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

class Queue;

// The up-next list as the desktop plug-in's panel shows it, and the checks on what the panel sends
// back. Positions are in the queue's playing order. Main thread.
namespace UpNextDescription {

struct Section {
    enum class Role { playingNext, playingAfter, other };
    Role role = Role::other;
    QString title;
    SongList songs;
};

// What is still to come: the songs added to play next, then the rest of the playing order.
std::vector<Section> sections(const Queue& queue);

// The position a row stands for; none while the queue has no current song.
std::optional<std::int64_t> queueIndex(Section::Role role, std::int64_t row, std::optional<std::int64_t> currentIndex,
                                       std::int64_t playingNextCount);

QString rowTitle(const Song& song);
// "Artist — Album", the one that is there, or nothing.
QString rowSubtitle(const Song& song);

// The description: one dictionary per section with its rows. `artwork` gives a row's JPEG data when
// it has it at hand (it is asked only for the first rows).
using ArtworkLookup = std::function<std::optional<QByteArray>(const SongPtr& song)>;
QVariantList build(const std::vector<Section>& sections, std::optional<std::int64_t> currentIndex,
                   const ArtworkLookup& artwork, int rowsWithArtwork);

// A position the panel sent that names a song of the playing order other than the one playing.
bool isMovable(const Queue& queue, std::int64_t position);
// The distinct positions, ascending, when every one of them is movable; none otherwise.
std::optional<std::vector<std::int64_t>> movablePositions(const Queue& queue, const std::vector<std::int64_t>& positions);

// Moves the songs at the positions (distinct, ascending) together to the drop position, in their old
// order: they end up at the drop position minus the moved positions below it, never below 0. False
// when the queue refused a step.
bool moveSongs(Queue& queue, const std::vector<std::int64_t>& positions, std::int64_t destination);

} // namespace UpNextDescription
} // namespace Tolva
