#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"

namespace Tolva {

// Turns the built settings tree into what a screen shows: each conditional node becomes what its getter
// answers now (or nothing), every group becomes a new copy of itself holding its resolved children and
// remembering the built ones, and a group left empty is dropped, at any depth. Other nodes are shared
// with the built tree. Keeps no state and leaves its argument as it was. Getters read the window and
// the program's state, so this runs on the GUI thread.
namespace PreferenceResolver {

PreferenceTree resolve(const PreferenceTree& nodes);
// A group's resolved copy (possibly empty).
PreferenceNodePtr resolvedGroup(const PreferenceNode& group);

} // namespace PreferenceResolver
} // namespace Tolva
