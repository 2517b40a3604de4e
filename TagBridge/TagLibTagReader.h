#pragma once

#include "TagBridge/LibraryTagReading.h"

namespace Tolva {

// The library's tag reads over the tag bridge. Each call opens the file on its own, so calls may run on
// any thread (one at a time per file).
class TagLibTagReader final : public LibraryTagReading {
public:
    // The tag bridge's dictionary (TagLibWrapper::getMetadata).
    std::optional<QVariantMap> metadata(const QString& path) override;
    bool removeProperties(const QString& path, const QStringList& keys) override;
};

} // namespace Tolva
