#pragma once

#include "TagBridge/LibraryTagReading.h"

namespace Tolva {

// The launch tasks' tag reads over TagLib. Each call
// opens the file on its own, so calls may run on any thread (one at a time per file).
class TagLibTagReader final : public LibraryTagReading {
public:
    // The basic tag's "TITLE", "ARTIST", "ALBUM", "COMMENT", "GENRE" texts and its "YEAR" and "TRACK"
    // numbers as decimal text ("0" for none), then every property under its name with its last value.
    std::optional<QVariantMap> metadata(const QString& path) override;
    bool removeProperties(const QString& path, const QStringList& keys) override;
};

} // namespace Tolva
