#pragma once

#include "VeskKitCoreUI/ViewPinning.h"

namespace Tolva {

// How an album page presents itself as a full page or as the preview of a menu: a preview hides its
// pane's bar and leaves out the safe-area and library insets, keeping only a fixed top inset. Qt menus
// show no previews, so nothing presents a page this way yet; the state is kept for a page that will.
struct AlbumPreviewState {
    bool navigationBarHidden = false;
    bool appliesSafeAreaInsets = true;
    VeskKitCore::EdgeInsets customInsets;

    friend bool operator==(const AlbumPreviewState&, const AlbumPreviewState&) = default;

    // The state after switching to or from the preview; only the top inset depends on it, the other
    // insets are kept.
    static AlbumPreviewState applying(bool previewing, const VeskKitCore::EdgeInsets& customInsets, bool isDesktop = true)
    {
        AlbumPreviewState state;
        state.navigationBarHidden = previewing;
        state.appliesSafeAreaInsets = !previewing;
        state.customInsets = customInsets;
        state.customInsets.top = previewing ? (isDesktop ? 30.0 : 70.0) : 0.0;
        return state;
    }
};

} // namespace Tolva
