/*
 * Keeps a count of songs per name while songs move between names. A name's number is its index in
 * `names_`, used by both the song entries and the lookup table, so names are added but never
 * removed.
 */
#include "TolvaCore/Library/Reading/GroupMembership.h"

#include <algorithm>

namespace Tolva {

GroupMembership::GroupMembership(SongMembers read, Fold fold) : songs_(std::move(read.songs)), fold_(fold)
{
    names_.reserve(read.names.size());
    numbers_.reserve(qsizetype(read.names.size()));
    for (QString& name : read.names) {
        numbers_.insert(name, std::uint32_t(names_.size()));
        // Folded before `name` is moved from. Numbers follow the order read, which the members'
        // own numbers index.
        QString folded = fold_(name);
        names_.push_back({std::move(name), std::move(folded), 0});
    }
    for (const SongMembers::Member& member : songs_)
        ++names_[member.name].songs;
}

std::uint32_t GroupMembership::numberOf(const QString& name)
{
    const auto held = numbers_.constFind(name);
    if (held != numbers_.cend())
        return *held;
    const auto number = std::uint32_t(names_.size());
    numbers_.insert(name, number);
    names_.push_back({name, fold_(name), 0});
    return number;
}

// The folds cover both sides of a move: from a name folding to "a" to one folding to "b" gives {a,
// b}. A song that keeps its name still reports its fold.
QSet<QString> GroupMembership::moveSongs(const std::vector<SongDigest>& changed, const std::vector<NowNamed>& now)
{
    QSet<QString> folds;
    // The songs leave their names first; every entry of a digest goes, so a song is never held twice.
    std::vector<SongDigest> leaving = changed;
    // Sorted for the binary search made for every held song.
    std::sort(leaving.begin(), leaving.end());
    std::erase_if(songs_, [&](const SongMembers::Member& member) {
        if (!std::binary_search(leaving.begin(), leaving.end(), member.song))
            return false;
        Name& name = names_[member.name];
        --name.songs;
        folds.insert(name.fold);
        return true;
    });
    for (const auto& [song, name] : now) {
        if (!name)
            continue;
        const std::uint32_t number = numberOf(*name);
        ++names_[number].songs;
        folds.insert(names_[number].fold);
        songs_.push_back({song, number});
    }
    return folds;
}

std::vector<QString> GroupMembership::namesFolding(const QSet<QString>& folds) const
{
    std::vector<QString> found;
    // Names whose last song left are skipped, so an emptied group is not read again.
    for (const Name& name : names_) {
        if (name.songs > 0 && folds.contains(name.fold))
            found.push_back(name.text);
    }
    return found;
}

QString GroupMembership::foldOf(const QString& name) const
{
    const auto held = numbers_.constFind(name);
    return held != numbers_.cend() ? names_[*held].fold : fold_(name);
}

} // namespace Tolva
