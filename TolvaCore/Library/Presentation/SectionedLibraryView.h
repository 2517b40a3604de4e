#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

// A list screen's rows, sectioned by the localised index from one query of identifiers and collation
// texts; an entity is made only when its row is asked for. Immutable once built, so any thread may
// read it; each itemAt runs the library lookup on the calling thread, handing it the page of rows
// around the one asked for, so that scrolling makes one batch lookup per page, not one per row.
// Out-of-range index paths answer nothing (or 0 rows).
class SectionedLibraryView {
public:
    struct IndexPath {
        int section = 0;
        int row = 0;
    };
    // The entity of page[index], or none; the other identifiers of the page may be looked up with it.
    using Materialise = std::function<MediaEntityPtr(const QStringList& page, qsizetype index)>;
    static constexpr qsizetype pageSize = 64;

    // `sectionRows`, when given, holds each row's database row, so that a later view can be patched from
    // this one (an 8-byte number a row).
    SectionedLibraryView(QStringList sectionTitles, std::vector<QStringList> sectionIDs,
                         std::vector<QStringList> sectionCollationStrings, Materialise materialise,
                         std::vector<std::vector<qint64>> sectionRows = {});

    const QStringList& sectionTitles() const { return sectionTitles_; }
    int totalCount() const { return totalCount_; }
    const std::vector<QStringList>& sectionIDs() const { return sectionIDs_; }
    const std::vector<QStringList>& sectionCollationStrings() const { return sectionCollationStrings_; }
    // Empty when the view was made without them.
    const std::vector<std::vector<qint64>>& sectionRows() const { return sectionRows_; }
    const Materialise& materialise() const { return materialise_; }

    int numberOfItemsInSection(int section) const;
    MediaEntityPtr itemAt(IndexPath indexPath) const;
    std::optional<QString> identifierAt(IndexPath indexPath) const;
    std::optional<QString> collationStringAt(IndexPath indexPath) const;
    // The row plus the rows of every earlier section; for non-negative sections.
    int flatIndexOf(IndexPath indexPath) const;
    // Equal for views of the same total and section sizes (within one process).
    std::size_t structureHash() const;
    // The same sections (empty ones included) keeping only the rows whose identifier is kept, in their
    // order, made by the same lookup: a search narrows a list without making its entities.
    std::shared_ptr<const SectionedLibraryView> narrowed(const std::function<bool(const QString& identifier)>& keeps) const;

private:
    bool contains(IndexPath indexPath) const;

    QStringList sectionTitles_;
    std::vector<QStringList> sectionIDs_;
    std::vector<QStringList> sectionCollationStrings_;
    std::vector<std::vector<qint64>> sectionRows_;
    Materialise materialise_;
    int totalCount_ = 0;
};

} // namespace Tolva
