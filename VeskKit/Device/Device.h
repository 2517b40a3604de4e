#pragma once

#include "VeskKitCoreUI/ViewPinning.h"

#include <QFont>
#include <QString>

#include <optional>

class QWidget;

namespace VeskKit {

using VeskKitCore::EdgeInsets;

// How the kit's buttons draw their symbols.
struct SymbolConfiguration {
    enum class Scale { small, medium };
    double pointSize = 17.0;
    QFont::Weight weight = QFont::Normal;
    Scale scale = Scale::small;
    bool operator==(const SymbolConfiguration&) const = default;
};

// Answers about the machine and the key window. This build runs on the desktop: the idiom of a key
// window is the desktop's, there is no status bar and no safe area. GUI thread only, except
// modelIdentifier() and tier().
struct Device {
    enum class Idiom { phone = 0, pad = 1, tv = 2, carPlay = 3, mac = 5 };
    enum class Tier { tier1, tier2, tier3 };

    // The key window's idiom; none without a key window.
    static std::optional<Idiom> keyWindowIdiom();
    static bool isMac();
    static bool isiOSAppOnMac();
    // The primary screen at least 812 points high.
    static bool isCompactScreen();
    // The primary screen exactly 1136 pixels high.
    static bool isFourInchScreen();
    static EdgeInsets safeAreaInsets();
    static double statusBarHeight();
    // The machine field of uname(2).
    static QString modelIdentifier();
    // Computed once from the model; writable.
    static Tier tier();
    static void setTier(Tier tier);
    // The same class as a small number: 2 for tier3, 1 for tier2, 0 for tier1.
    static int performanceClass();

    // Point size 17; regular and small on the desktop, semibold and medium elsewhere.
    static SymbolConfiguration symbolConfiguration();

    // The rules behind the answers above, as pure functions.
    static Tier tierForModel(const QString& model);
    // Without a key window or on a phone a positive bottom inset reads as 24.
    static EdgeInsets adjustedSafeAreaInsets(EdgeInsets insets, std::optional<Idiom> idiom);
    // h is the status-bar frame height when there is one; otherwise 0 on the desktop and 20 elsewhere.
    static double statusBarHeightFor(std::optional<double> statusBarFrameHeight, double safeAreaTop, bool desktop);
    static bool isCompactScreenHeight(double points) { return points >= 812.0; }
    static bool isFourInchNativeHeight(double pixels) { return pixels == 1136.0; }
};

// A length on a whole device pixel: rounded (halves away from zero) at the scale.
double roundedToScreenScale(double value, double scale);
double roundedToScreenScale(double value);

// Swaps the container's content for the new view (filling it), with a cross-fade of 0.24 s when
// animated; the layout view (the container's parent by default) lays out again.
void transitionContent(QWidget* container, QWidget* content, bool animated, QWidget* layoutView = nullptr);

} // namespace VeskKit
