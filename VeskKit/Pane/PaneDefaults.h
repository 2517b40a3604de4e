#pragma once

namespace VeskKit {

// The pane settings the main window writes: how much a covered pane shrinks ("pushedPaneScale", 0.96
// when unset) and what fraction of its width it trails by ("pushedPaneOffset", 0 when unset). Stored
// values read back at single precision. Writing posts no change notification.
struct PaneDefaults {
    static double pushedPaneScale();
    static void setPushedPaneScale(double scale);
    static double pushedPaneOffset();
    static void setPushedPaneOffset(double offset);
};

} // namespace VeskKit
