#pragma once

#include <functional>

class QAbstractItemView;

namespace Tolva {

// On the desktop a grid or list of collections opens an item with one click (Shift and Ctrl extend the
// selection instead) and with Return, and the window previews the item the keyboard moves to in its next
// pane.
void opensOnClickAndReturn(QAbstractItemView* view, std::function<void(int row)> open);
// The click and the preview, for a view that handles its Return itself.
void opensOnClick(QAbstractItemView* view, std::function<void(int row)> open);

} // namespace Tolva
