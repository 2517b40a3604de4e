#pragma once

#include "TolvaKernel/LibraryDatabase/SongMembers.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

// Which group of a held listing each song is in, by its name, and which songs hold each name: some
// two dozen bytes a song and a text per distinct name. It tells a patch of the listing which groups a
// change left or joined. Names of groups fold to the group they belong to: an album's spellings to
// its lower-cased title, an artist's name to itself. Copied by a patch, never changed once shared.
class GroupMembership {
public:
    using Fold = QString (*)(const QString&);
    // A changed song's name now; none when it is in no group or gone.
    using NowNamed = std::pair<SongDigest, std::optional<QString>>;

    GroupMembership(SongMembers read, Fold fold);

    std::size_t songCount() const { return songs_.size(); }
    // Moves the changed songs (`changed`, stored or gone) to the names they hold now (`now`, those in
    // some group) and answers the folds of every name they left or joined.
    QSet<QString> moveSongs(const std::vector<SongDigest>& changed, const std::vector<NowNamed>& now);
    // Every name some song holds whose fold is one of `folds`.
    std::vector<QString> namesFolding(const QSet<QString>& folds) const;
    // The fold of a name (remembered for a name held once).
    QString foldOf(const QString& name) const;

private:
    struct Name {
        QString text;
        QString fold;
        std::uint32_t songs = 0;
    };
    // The name's number, added when new.
    std::uint32_t numberOf(const QString& name);

    // In no order: a move passes over them all once, which costs less than keeping them sorted.
    std::vector<SongMembers::Member> songs_;
    std::vector<Name> names_;                 // a name no song holds stays, with no songs
    QHash<QString, std::uint32_t> numbers_;
    Fold fold_;
};

} // namespace Tolva
