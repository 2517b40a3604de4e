#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace Tolva::Multipeer {

// Enumerations sent or stored by name: a table of (value, name) pairs, read both ways.
template <typename E, std::size_t N>
using RawNames = std::array<std::pair<E, const char16_t*>, N>;

template <typename E, std::size_t N>
std::optional<E> fromRawName(const RawNames<E, N>& table, QStringView raw)
{
    for (const auto& [value, name] : table) {
        if (raw == QStringView(name))
            return value;
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
QString rawName(const RawNames<E, N>& table, E value)
{
    for (const auto& [candidate, name] : table) {
        if (candidate == value)
            return QString::fromUtf16(name);
    }
    return {};
}

} // namespace Tolva::Multipeer
