/*
 * Reads live facts such as the key window, the primary screen and uname, and passes them to rule
 * functions that depend on their arguments alone. The device tier is the one piece of state: an
 * atomic that is filled on first use or by setTier(), whichever comes first. Two layout helpers
 * follow, one rounding lengths to device pixels and one swapping the content of a container.
 */
#include "VeskKit/Device/Device.h"

#include "VeskKitCore/Graphics/ScreenScale.h"
#include "VeskKitCoreUI/FadeTransition.h"
#include "VeskKitCoreUI/WindowHelpers.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <sys/utsname.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace VeskKit {

namespace {

// -1 marks a tier not yet known; the enum's own values start at 0.
std::atomic<int> tierValue{-1};
std::once_flag tierOnce;

} // namespace

std::optional<Device::Idiom> Device::keyWindowIdiom()
{
    if (!VeskKitCore::activeKeyWindow())
        return std::nullopt;
    return Idiom::mac;
}

bool Device::isMac()
{
    // A desktop build: true with or without a key window.
    return true;
}

bool Device::isiOSAppOnMac()
{
    return isMac();
}

bool Device::isCompactScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && isCompactScreenHeight(screen->geometry().height());
}

bool Device::isFourInchScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Compares physical pixels: 568 points at ratio 2 make 1136. Rounding is needed because the
    // rule tests for equality, which a fractional ratio could miss by a hair.
    return screen && isFourInchNativeHeight(std::round(screen->geometry().height() * screen->devicePixelRatio()));
}

EdgeInsets Device::safeAreaInsets()
{
    // Desktop windows have no safe area.
    return adjustedSafeAreaInsets(EdgeInsets{}, keyWindowIdiom());
}

double Device::statusBarHeight()
{
    // With a top inset of 0 on the desktop the rule compares 0 > 10 and returns 0.
    return statusBarHeightFor(std::nullopt, safeAreaInsets().top, isMac());
}

QString Device::modelIdentifier()
{
    struct utsname name;
    // Cleared because the loop below walks the whole array and skips zero bytes; leftovers behind
    // the terminator would end up in the result.
    std::memset(&name, 0, sizeof name);
    if (uname(&name) != 0)
        return {};
    QString result;
    for (char c : name.machine) {
        if (c != 0)
            result.append(QLatin1Char(c));
    }
    return result;
}

Device::Tier Device::tier()
{
    // Other threads wait here until the first one has stored a tier, so the load below does not
    // see -1.
    std::call_once(tierOnce, [] {
        int expected = -1;
        tierValue.compare_exchange_strong(expected, int(tierForModel(modelIdentifier())));
    });
    return Tier(tierValue.load());
}

void Device::setTier(Tier tier)
{
    // Uses up the flag with an empty call, so that a later tier() does not compute over the value
    // set here. If a computation is already running, this waits for it and then stores.
    std::call_once(tierOnce, [] {});
    tierValue.store(int(tier));
}

int Device::performanceClass()
{
    switch (tier()) {
    case Tier::tier3: return 2;
    case Tier::tier2: return 1;
    case Tier::tier1: return 0;
    }
    return 0;
}

SymbolConfiguration Device::symbolConfiguration()
{
    SymbolConfiguration configuration;
    if (!isMac()) {
        configuration.weight = QFont::DemiBold;
        configuration.scale = SymbolConfiguration::Scale::medium;
    }
    return configuration;
}

// Matches the whole identifier, not a prefix. Whatever is in neither list, including a desktop's
// machine name or the empty string after a failed uname, is tier1.
Device::Tier Device::tierForModel(const QString& model)
{
    static const std::array<const char*, 9> tier3{"iPhone8,1", "iPhone8,2", "iPhone8,4", "iPad6,11", "iPad6,12",
                                                  "iPhone9,1", "iPhone9,2", "iPhone9,3", "iPhone9,4"};
    static const std::array<const char*, 24> tier2{
        "iPhone11,2", "iPhone11,4", "iPhone11,6", "iPhone11,8", "iPad11,3",   "iPad11,4",   "iPad11,1",  "iPad11,2",
        "iPad11,6",   "iPad11,7",   "iPhone12,1", "iPhone12,3", "iPhone12,5", "iPhone12,8", "iPad12,1",  "iPad12,2",
        "iPhone13,1", "iPhone13,2", "iPhone13,3", "iPhone13,4", "iPad13,1",   "iPad13,2",   "iPad13,18", "iPad13,19"};
    for (const char* entry : tier3) {
        if (model == QLatin1String(entry))
            return Tier::tier3;
    }
    for (const char* entry : tier2) {
        if (model == QLatin1String(entry))
            return Tier::tier2;
    }
    return Tier::tier1;
}

EdgeInsets Device::adjustedSafeAreaInsets(EdgeInsets insets, std::optional<Idiom> idiom)
{
    // A phone's bottom inset of 34 becomes 24, while 0 stays 0 and a mac keeps its value.
    if ((!idiom || *idiom == Idiom::phone) && insets.bottom > 0.0)
        insets.bottom = 24.0;
    return insets;
}

double Device::statusBarHeightFor(std::optional<double> frameHeight, double top, bool desktop)
{
    const double h = frameHeight ? *frameHeight : (desktop ? 0.0 : 20.0);
    // With h = 20, a top inset of 47 exceeds 30 and gives 42; a top inset of 24 gives 20.
    return top > h + 10.0 ? top - 5.0 : h;
}

double roundedToScreenScale(double value, double scale)
{
    // Written as a negation so that a NaN scale is caught along with zero and negative ones.
    if (!(scale > 0.0))
        return value;
    // 10.3 at scale 2 becomes 20.6, then 21, then 10.5.
    return std::round(value * scale) / scale;
}

double roundedToScreenScale(double value)
{
    return roundedToScreenScale(value, VeskKitCore::mainScreenScale());
}

void transitionContent(QWidget* container, QWidget* content, bool animated, QWidget* layoutView)
{
    if (!container)
        return;
    // Comes before any change to the children, since a cross-fade needs the old look.
    VeskKitCore::addFadeTransition(container, animated ? 0.24 : 0.0);
    QLayout* layout = container->layout();
    if (layout) {
        // takeAt() hands over the layout item, and deleting that leaves its widget alive. Old
        // widgets are therefore hidden at once and deleted later, which also allows a call from
        // one of their own signal handlers. Content that is already in place is spared.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget(); widget && widget != content) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    } else {
        // Direct children are enough, as deeper ones go with their parents.
        for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != content) {
                child->hide();
                child->deleteLater();
            }
        }
    }
    if (content) {
        content->setParent(container);
        if (layout)
            layout->addWidget(content);
        else
            VeskKitCore::pinToSuperview(content);
        content->show();
    }
    if (QWidget* target = layoutView ? layoutView : container->parentWidget()) {
        if (target->layout())
            target->layout()->activate();
    }
}

} // namespace VeskKit
