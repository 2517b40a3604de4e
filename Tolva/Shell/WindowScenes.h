#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

class QWidget;

namespace Tolva {

// The program's windows by configuration: a request names an activity type ("org.tolva.about", ...),
// which chooses the configuration ("About", ...); an open window of that configuration that serves the
// same request is brought forward, else a new one is made by the configuration's factory. A
// configuration without a factory of its own gets an empty titled window; a factory that answers no
// window opens nothing (it may open the window later). Main thread.
class WindowScenes : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<QWidget*(const QVariantMap& userInfo)>;

    explicit WindowScenes(QObject* parent = nullptr);
    ~WindowScenes() override;

    void setFactory(const QString& configurationName, Factory factory);
    // Whether the request's configuration has a factory, i.e. a window of its own to show.
    bool hasFactoryFor(const QString& activityType) const;
    // The window that now serves the request, brought to the front; none when its factory made none.
    QWidget* open(const QString& activityType, const QVariantMap& userInfo = {});
    // The open windows of a configuration, oldest first.
    QList<QWidget*> windows(const QString& configurationName) const;

private:
    struct Scene {
        QString configurationName;
        QVariantMap userInfo;
        QPointer<QWidget> window;
    };
    static bool serves(const Scene& scene, const QString& configurationName, const QVariantMap& userInfo);
    void forget();

    std::map<QString, Factory> factories_;
    QList<Scene> scenes_;
};

} // namespace Tolva
