/*
 * Decides from a name alone whether a file is a staged copy, by removing one of two known
 * beginnings and checking what is left.
 */
#include "TolvaCore/Metadata/StagedCopyName.h"

#include <algorithm>

namespace Tolva::StagedCopyName {

namespace {

bool isAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Six letters or digits, then nothing or one extension.
bool endsAsMade(std::string_view rest)
{
    // The size is tested first so that the iterator range stays inside the text.
    if (rest.size() < uniquePart.size() || !std::all_of(rest.begin(), rest.begin() + uniquePart.size(), isAlphanumeric))
        return false;
    const std::string_view extension = rest.substr(uniquePart.size());
    return extension.empty()
           || (extension.size() > 1 && extension.front() == '.' && extension.find('.', 1) == std::string_view::npos);
}

} // namespace

bool matches(std::string_view name)
{
    if (name.starts_with(prefix))
        return endsAsMade(name.substr(prefix.size()));
    constexpr std::string_view earlier = ".tolva-";
    // The last marker counts, since the song's own name may contain the same text; at > 1 demands
    // at least one character of that name after the dot.
    const std::size_t at = name.rfind(earlier);
    return name.starts_with('.') && at != std::string_view::npos && at > 1
           && endsAsMade(name.substr(at + earlier.size()));
}

} // namespace Tolva::StagedCopyName
