/*
 * Defines one accessor function for each row of the shared key list, each returning a reference to
 * its own key.
 */
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "TolvaModel/Defaults/DefaultsKeyList.h"

namespace Tolva::DefaultsKey {

// The static local is built at the first call, so a key can be used even while other statics are
// initialised. The last three parameters go unused, but each list row passes five arguments.
#define TOLVA_DEFINE_KEY(name, raw, kind, cloud, initial)                                                          \
    const Key& name()                                                                                              \
    {                                                                                                              \
        static const Key key{QStringLiteral(raw)};                                                                 \
        return key;                                                                                                \
    }
TOLVA_DEFAULTS_KEY_LIST(TOLVA_DEFINE_KEY)
#undef TOLVA_DEFINE_KEY

} // namespace Tolva::DefaultsKey
