#pragma once

namespace VeskKitCore {
class ChangeSignal;
}

namespace Tolva {

// How library screens are laid out for the window's width: insets and the widest content.
// State: current() lives on the GUI thread.
struct LibraryUI {
    enum class Style { compact, regular, mac };
    enum class SizeClass { unspecified, compact, regular };

    Style style = Style::compact;
    SizeClass sizeClass = SizeClass::compact;
    double topContentInset = 0.0;
    double bottomContentInset = 65.0;
    double maxContentWidth = 640.0;

    // The presentation for a horizontal size class on this device.
    static LibraryUI forSizeClass(SizeClass sizeClass);
    static LibraryUI initial();

    static LibraryUI current();
    // A direct assignment: announces nothing.
    static void setCurrent(const LibraryUI& value);
    // Recomputes for the size class; stores it and announces `changes` at once when it differs from the
    // current value.
    static void update(SizeClass sizeClass);

    // Process-wide, like the value.
    static VeskKitCore::ChangeSignal& changes();

    // Style, size class, bottom inset and maximum width.
    bool operator==(const LibraryUI& other) const;
};

} // namespace Tolva
