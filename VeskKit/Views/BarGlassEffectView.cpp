/*
 * Draws the capsule behind bar buttons from a computed look. Setters store one input (container
 * colour, opacity, muted, floating) and call applyAppearance(), which gathers them with the device
 * idiom and screen scale, has GlassAppearance::make() work out fill, effect and border, keeps the
 * result in appearance_ and asks for a repaint. paintEvent() then draws from appearance_. A change
 * of the liquid-glass setting takes the same route through preferencesChanged().
 */
#include "VeskKit/Views/BarGlassEffectView.h"

#include "VeskKit/Device/Device.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Graphics/ScreenScale.h"
#include "VeskKitCoreUI/ViewPinning.h"
#include "VeskKitCoreUI/WindowHelpers.h"

#include <QPainter>
#include <QPainterPath>

namespace VeskKit {

namespace {

const VeskKitCore::Defaults::Key& liquidGlassKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("enableLiquidGlass"));
    return key;
}

// The system version that has the glass effect; this desktop has none.
constexpr bool hasGlassEffect = false;

} // namespace

double BarGlassEffectView::cornerRadius()
{
    return Device::isMac() ? 16.0 : 20.0;
}

double BarGlassEffectView::height()
{
    return Device::isMac() ? 32.0 : 40.0;
}

// While hasGlassEffect is false this yields false whatever the setting holds, so the look keeps
// its non-glass effect and border.
bool BarGlassEffectView::readsLiquidGlass()
{
    return VeskKitCore::Defaults::boolFor(liquidGlassKey()) && hasGlassEffect;
}

BarGlassEffectView::BarGlassEffectView(QWidget* content, QWidget* parent) : QWidget(parent)
{
    // Read before applyAppearance(), which uses the stored flag. isFloating_ starts true, so the
    // first look is the floating one.
    usesLiquidGlass_ = readsLiquidGlass();
    setFixedHeight(int(height()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setContent(content);
    applyAppearance(false);
    // Settings may change on any thread: the widget is only touched on its own.
    VeskKitCore::DefaultsEvents::follow(this, {liquidGlassKey()}, [this](const auto&) { preferencesChanged(); });
}

void BarGlassEffectView::preferencesChanged()
{
    // Counted before the comparison, so a check that finds the same value still shows in the
    // count.
    ++preferenceChecks_;
    lastPreferenceCheckThread_ = QThread::currentThread();
    const bool uses = readsLiquidGlass();
    if (uses == usesLiquidGlass_)
        return;
    usesLiquidGlass_ = uses;
    applyAppearance(true);
}

void BarGlassEffectView::setContent(QWidget* content)
{
    if (content == content_)
        return;
    if (content_) {
        // Detached now but deleted from the event loop, so the old content may itself have
        // triggered the swap.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        content->setParent(this);
        VeskKitCore::pinToSuperview(content);
        content->show();
        // At least as wide as high: on the desktop a hint of 20 gives 32, a hint of 50 gives 50.
        // Passing null leaves the last width.
        setFixedWidth(std::max(int(height()), content->sizeHint().width()));
    }
}

void BarGlassEffectView::setContainerBackgroundColor(const QColor& color)
{
    containerBackgroundColor_ = color;
    applyAppearance(true);
}

void BarGlassEffectView::setBackgroundColorOpacity(double opacity)
{
    backgroundColorOpacity_ = opacity;
    applyAppearance(true);
}

void BarGlassEffectView::setMuted(bool muted)
{
    isMuted_ = muted;
    applyAppearance(true);
}

void BarGlassEffectView::setFloating(bool floating, bool animated)
{
    // A flag set through storeFloating() already counts as current here, so its owner has to call
    // applyAppearance() to refresh the look.
    if (floating == isFloating_)
        return;
    isFloating_ = floating;
    applyAppearance(animated);
}

void BarGlassEffectView::applyAppearance(bool)
{
    GlassAppearance::Inputs inputs;
    inputs.containerColor = containerBackgroundColor_;
    inputs.backgroundColorOpacity = backgroundColorOpacity_;
    inputs.isFloating = isFloating_;
    inputs.isMuted = isMuted_;
    inputs.usesLiquidGlass = usesLiquidGlass_;
    const auto idiom = Device::keyWindowIdiom();
    // No key window counts as a phone.
    inputs.keyWindowIsPhoneOrAbsent = !idiom || *idiom == Device::Idiom::phone;
    inputs.screenScale = VeskKitCore::mainScreenScale();
    appearance_ = GlassAppearance::make(inputs);
    update();
}

void BarGlassEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps a border of up to 1 point, centred on the path, inside the
    // widget. A height of 32 leaves 31, so the radius falls from 16 to 15.5 and the ends stay
    // round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(cornerRadius(), box.height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (appearance_.effect != GlassAppearance::Effect::none) {
        // The blur's stand-in: a frosted veil of the container colour.
        QColor veil = appearance_.effect == GlassAppearance::Effect::ultraThinDark ? QColor(30, 30, 30) : QColor(250, 250, 250);
        veil.setAlphaF(0.55f);
        painter.fillPath(path, veil);
    }
    if (appearance_.contentColor)
        painter.fillPath(path, *appearance_.contentColor);
    if (appearance_.borderWidth > 0.0) {
        painter.setPen(QPen(appearance_.borderColor, appearance_.borderWidth));
        painter.drawPath(path);
    }
}

} // namespace VeskKit
