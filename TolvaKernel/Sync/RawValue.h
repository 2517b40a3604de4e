#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Tolva {

// The case of an enumeration stored by its raw text: the one whose rawValue() is `raw` exactly, or none.
// Pure; any thread.
template <class Enumeration, std::size_t count>
std::optional<Enumeration> fromRawValue(const QString& raw, const std::array<Enumeration, count>& cases)
{
    for (const Enumeration each : cases) {
        if (raw == rawValue(each))
            return each;
    }
    return std::nullopt;
}

} // namespace Tolva
