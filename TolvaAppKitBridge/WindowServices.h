#pragma once

#include "Tolva/Plugin/BridgeCallables.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <QWidget>

namespace TolvaBridge {

// The program's window of a scene: the first top-level window whose "sceneIdentifier" property ends with
// the given identifier. None for an unknown scene: nothing is done to some other window instead.
QWidget* windowForScene(const QString& sceneIdentifier);

// Widens a scene's window for the inspector column and narrows it back. Growth adds up until restored,
// and is kept across launches under "inspectorGrownDelta.<scene>"; a kept value that is not a finite
// width between 0 and the screen's is ignored. Main thread.
class WindowGeometry {
public:
    // The screen's available area for a window (a test puts a fake screen here).
    using AvailableArea = std::function<std::optional<QRect>(const QWidget&)>;

    explicit WindowGeometry(AvailableArea area = {});

    void grow(const QVariantMap& request);
    void restore(const QVariantMap& request);
    // The width a scene's window is grown by now.
    double grownBy(const QString& sceneIdentifier, const QWidget& window) const;

    static QString storageKey(const QString& sceneIdentifier);

private:
    void remember(const QString& sceneIdentifier, double growth);
    void forget(const QString& sceneIdentifier);

    AvailableArea area_;
    QHash<QString, double> grown_;
};

// Reports the pointer entering, moving over and leaving a scene's window, without taking any event.
class MouseTracking : public QObject {
    Q_OBJECT

public:
    void start(const QVariantMap& request);
    void stop();
    QWidget* tracked() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::optional<Tolva::BridgeAction> onEnter_, onMove_, onExit_;
    bool filtering_ = false;
};

} // namespace TolvaBridge
