#pragma once

#include "VeskKit/Views/GlassAppearance.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

namespace VeskKit {

// The capsule around bar buttons: flat at rest, floating (tinted fill, hairline border, soft shadow)
// while content lies under it. Painted: translucent fills stand in for blur on this desktop.
class BarGlassEffectView : public QWidget {
    Q_OBJECT
public:
    explicit BarGlassEffectView(QWidget* content = nullptr, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The old content leaves; the new one fills the capsule.
    void setContent(QWidget* content);

    QColor containerBackgroundColor() const { return containerBackgroundColor_; }
    void setContainerBackgroundColor(const QColor& color);
    double backgroundColorOpacity() const { return backgroundColorOpacity_; }
    void setBackgroundColorOpacity(double opacity);
    bool isMuted() const { return isMuted_; }
    void setMuted(bool muted);

    bool isFloating() const { return isFloating_; }
    // Nothing for the value it has.
    void setFloating(bool floating, bool animated);
    // For owners that store the flag and re-apply themselves.
    void storeFloating(bool floating) { isFloating_ = floating; }

    bool usesLiquidGlass() const { return usesLiquidGlass_; }
    void applyAppearance(bool animated);
    const GlassAppearance& appearance() const { return appearance_; }

    // How often the liquid-glass setting was read after a change, and on which thread the last read ran.
    int preferenceChecks() const { return preferenceChecks_; }
    QThread* lastPreferenceCheckThread() const { return lastPreferenceCheckThread_; }

    static double cornerRadius(); // 16 on the desktop, 20 elsewhere
    static double height();       // 32 on the desktop, 40 elsewhere

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void preferencesChanged();
    static bool readsLiquidGlass();

    QPointer<QWidget> content_;
    QColor containerBackgroundColor_ = Qt::white;
    double backgroundColorOpacity_ = 0.42;
    bool isMuted_ = false;
    bool usesLiquidGlass_ = false;
    bool isFloating_ = true;
    GlassAppearance appearance_;
    int preferenceChecks_ = 0;
    QThread* lastPreferenceCheckThread_ = nullptr;
};

} // namespace VeskKit
