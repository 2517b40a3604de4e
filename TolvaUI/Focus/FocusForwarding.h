#pragma once

#include "TolvaUI/Focus/FocusNavigable.h"

namespace Tolva {

// A keyboard column whose items are those of a column inside it (a page's list of songs): every answer
// is that column's. GUI thread.
class FocusForwarding : public FocusNavigable {
public:
    bool activateFocusedItem() override { return focusColumn().activateFocusedItem(); }
    std::optional<FocusPath> focusedIndexPath() const override { return focusColumn().focusedIndexPath(); }
    void requestFocusAt(const FocusPath& path, bool animated) override { focusColumn().requestFocusAt(path, animated); }
    void setFocusColumnActive(bool active) override { focusColumn().setFocusColumnActive(active); }
    std::vector<MediaEntityPtr> focusedEntities() const override { return focusColumn().focusedEntities(); }
    std::optional<FocusPath> firstFocusableIndexPath() const override { return focusColumn().firstFocusableIndexPath(); }
    void previewFocusedItem() override { focusColumn().previewFocusedItem(); }
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const override
    {
        return focusColumn().indexPathForTypeAheadMatching(text, after);
    }
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override
    {
        return focusColumn().indexPathSteppingFrom(from, by);
    }

protected:
    // The column inside, alive as long as this one.
    virtual FocusNavigable& focusColumn() const = 0;
};

} // namespace Tolva
