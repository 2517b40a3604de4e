#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace Tolva {

// The program's side of the desktop plug-in: messages by selector name to its principal object, each
// sent only when the object answers it, and values read by key. A selector "name:with:" is the
// object's invokable method "name" taking as many QVariant arguments as it has colons; values are
// the object's properties. Main thread.
class AppKitBridgeProxy {
public:
    explicit AppKitBridgeProxy(QObject* instance) : instance_(instance) {}

    QObject* instance() const { return instance_; }
    bool answers(const QString& selector) const;
    // Sends when answered; the plug-in's answer, or none when skipped.
    std::optional<QVariant> send(const QString& selector, const QVariantList& arguments = {}) const;

    bool boolValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;

    void configureMainWindowEffect(const QString& sceneIdentifier) const;
    void configureDockMenu(const QVariantMap& description) const;
    void setDocumentEdited(bool edited, const QString& windowTitle) const;
    // Each true when the plug-in answers it.
    bool growMainWindow(const QString& sceneIdentifier, double deltaWidth = 320.0) const;
    bool restoreMainWindow(const QString& sceneIdentifier) const;
    void setUpdateChannel(const QString& channel) const;
    void checkForUpdates() const;
    bool isUpdaterAvailable() const { return boolValue(QStringLiteral("isUpdaterAvailable")); }

private:
    int methodIndex(const QString& selector) const;

    QPointer<QObject> instance_;
};

} // namespace Tolva
