/*
 * Keeps the pushed pane's scale and offset in the standard defaults store, with a fallback for
 * each; every read goes to the store.
 */
#include "VeskKit/Pane/PaneDefaults.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"

namespace VeskKit {

namespace {

double read(const QString& key, double fallback)
{
    const std::optional<QVariant> value = VeskKitCore::DefaultsStore::standard().object(key);
    if (!value)
        return fallback;
    bool ok = false;
    // Values pass through float, so a stored 0.96 reads back as about 0.95999998: don't compare
    // with ==. A value that is not a number gives the fallback.
    const float stored = value->toFloat(&ok);
    return ok ? double(stored) : fallback;
}

} // namespace

double PaneDefaults::pushedPaneScale()
{
    return read(QStringLiteral("pushedPaneScale"), 0.96);
}

void PaneDefaults::setPushedPaneScale(double scale)
{
    VeskKitCore::DefaultsStore::standard().setObject(QStringLiteral("pushedPaneScale"), scale);
}

double PaneDefaults::pushedPaneOffset()
{
    return read(QStringLiteral("pushedPaneOffset"), 0.0);
}

void PaneDefaults::setPushedPaneOffset(double offset)
{
    VeskKitCore::DefaultsStore::standard().setObject(QStringLiteral("pushedPaneOffset"), offset);
}

} // namespace VeskKit
