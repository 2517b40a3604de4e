#pragma once

#include <string_view>

// The names of the copies a tag write stages beside a song: hidden, made by mkstemps, and removed once the
// copy took the song's place. A copy left by a write that was killed is recognised by its name alone, so
// that no file of the user's is ever taken for one.
namespace Tolva::StagedCopyName {

inline constexpr std::string_view prefix = ".tolva-stage-";
inline constexpr std::string_view uniquePart = "XXXXXX";

// ".tolva-stage-" + six letters or digits + the song's extension, or the form earlier versions used:
// "." + the song's name + ".tolva-" + six letters or digits + the extension.
bool matches(std::string_view name);

} // namespace Tolva::StagedCopyName
