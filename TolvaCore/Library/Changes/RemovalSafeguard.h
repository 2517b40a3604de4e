#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"

#include <QString>

namespace Tolva {

// What the removal safeguard decides about removing songs after a scan, with the reason.
struct LibraryRemovalDecision {
    enum class Kind { refuse, backUpFirst, proceed };

    Kind kind = Kind::proceed;
    QString message;

    static LibraryRemovalDecision refuse(QString message) { return {Kind::refuse, std::move(message)}; }
    static LibraryRemovalDecision backUpFirst(QString message) { return {Kind::backUpFirst, std::move(message)}; }
    static LibraryRemovalDecision proceed() { return {Kind::proceed, {}}; }

    bool operator==(const LibraryRemovalDecision& other) const = default;
};

// The rules every removal of songs passes: no file-based song is removed while the library folder is
// missing or unreadable; removing all file-based songs is refused unless the user changed the folder on
// purpose; a large removal asks for a backup first, and a backup that failed refuses the removal.
class RemovalSafeguard {
public:
    using RemovalDecision = LibraryRemovalDecision;

    explicit RemovalSafeguard(LibraryContext& context);

    RemovalDecision removalDecision(int fileBasedRemovals, int fileBasedTotal, int removals, int total) const;
    // Applies a decision: a refusal, or a backup first that refuses when the backup failed (made or
    // skipped as recent lets the removal go ahead). The suffixes end the "SAFEGUARD:" lines of a
    // refusal and of a backup. True when the removal may go ahead.
    bool removalPermitted(const RemovalDecision& decision, const QString& refusalSuffix,
                          const QString& backupSuffix) const;

private:
    bool intentionalFolderChange() const;

    LibraryContext& context_;
};

} // namespace Tolva
