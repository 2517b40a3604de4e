#pragma once

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <QString>

#include <vector>

namespace Tolva {

// The switches that show or hide each utility list, in the order the user is offered them: each is a
// Boolean setting (the list's own key) and the text key of the list's title. Hiding a list writes false
// under the same key.
namespace UtilityListSwitches {

struct Switch {
    const DefaultsKey::Key& (*key)();
    const char* titleKey;
    const char* table;
    QString title() const; // localised
};

const std::vector<Switch>& all();

} // namespace UtilityListSwitches

} // namespace Tolva
