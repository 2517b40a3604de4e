#pragma once

#include <QObject>
#include <QtPlugin>

// The plug-in's principal class. The program finds it by name through QPluginLoader and calls it only
// through invokable methods taking QVariantMap and QVariantList arguments.
class AppKitBridge : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.tolva.AppKitBridge/1.0")

public:
    Q_INVOKABLE QString bridgeVersion() const { return QStringLiteral("7.1"); }
};
