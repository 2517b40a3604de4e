#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <vector>

namespace Tolva {

// Orders rows of texts as the locale collation of the library database orders them
// (COLLATE unicode_caseinsensitive on each term in turn), for listings too long to sort inside SQLite:
// there every comparison decodes both texts and runs the full collation again. Here each distinct
// text gets one collation sort key, the rows are sorted by the ranks of their keys, and the result is
// checked against the collation itself, falling back to a sort by the collation when the two disagree.
namespace CollationOrder {

using Terms = std::array<QString, 3>;

// The permutation that puts `rows` in order; rows equal in every term keep their relative order.
std::vector<std::size_t> sorted(const std::vector<Terms>& rows);

} // namespace CollationOrder
} // namespace Tolva
