#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// An item of a list or grid column, by section and row.
struct FocusPath {
    int section = 0;
    int row = 0;
    friend bool operator==(const FocusPath&, const FocusPath&) = default;
};

// What a column of the regular layout (a list or grid screen in a pane) answers so that the keyboard
// moves between and within columns. GUI thread.
class FocusNavigable {
public:
    virtual ~FocusNavigable() = default;

    // Opens or plays the focused item; whether something happened.
    virtual bool activateFocusedItem() = 0;
    virtual std::optional<FocusPath> focusedIndexPath() const = 0;
    virtual void requestFocusAt(const FocusPath& path, bool animated) = 0;
    // Shows, or stops showing, the column as the one the keyboard is in.
    virtual void setFocusColumnActive(bool active) = 0;
    // What the focus or the selection covers, in order.
    virtual std::vector<MediaEntityPtr> focusedEntities() const = 0;
    virtual std::optional<FocusPath> firstFocusableIndexPath() const = 0;
    // Shows the focused item in the next pane without activating it; most columns open nothing.
    virtual void previewFocusedItem() {}
    // The next item after `after` (from the start when none) matching the folded typed text.
    virtual std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const = 0;
    // The item `by` items before or after `from` (the first focusable one when none).
    virtual std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const = 0;
};

} // namespace Tolva
