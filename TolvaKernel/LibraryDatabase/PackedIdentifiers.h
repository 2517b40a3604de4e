#pragma once

#include <QSet>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tolva {

// Song identifiers end to end as the database's UTF-8, so that a list's answer is read and compared
// without a text per identifier; texts are made only for an answer that is used.
//
// A value; readers of one never change it.
class PackedIdentifiers {
public:
    PackedIdentifiers() = default;
    // Identifiers given as texts (queries that answer texts, tests). Implicit: such a query stands
    // where a packed one is asked for.
    PackedIdentifiers(const std::vector<QString>& identifiers); // NOLINT(google-explicit-constructor)

    void append(std::string_view identifier);
    void append(const PackedIdentifiers& identifiers);
    // Keeps the buffers, for a list filled again and again.
    void clear() noexcept
    {
        bytes_.clear();
        ends_.clear();
    }
    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    std::string_view at(std::size_t index) const;
    std::vector<QString> texts() const;
    // Whether any of the identifiers is one of these.
    bool containsAny(const QSet<QString>& identifiers) const;

    friend bool operator==(const PackedIdentifiers&, const PackedIdentifiers&) = default;

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

} // namespace Tolva
