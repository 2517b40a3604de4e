#pragma once

#include "TolvaCore/Metadata/MetadataFields.h"

#include <functional>
#include <optional>

namespace Tolva {

// What the editor knows of one form row: its field, the value it holds and whether the user changed it.
// Rows live on the main thread with the editor that owns them.
class MetadataRowProtocol {
public:
    // (now modified, modified as last reported)
    using ModifiedStateChange = std::function<void(bool isModified, bool previouslyReported)>;

    virtual ~MetadataRowProtocol() = default;

    virtual const Metadata::Field& field() const = 0;
    virtual std::optional<QString> currentValue() const = 0;
    virtual bool isModified() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setModifiedStateChangeAction(ModifiedStateChange action) = 0;
};

} // namespace Tolva
