#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace Tolva {

// The program's own D-Bus presence: the name "org.tolva.Tolva" with an object at "/org/tolva/Tolva"
// (interface "org.tolva.Tolva"). The first start owns the name; a second start hands its arguments to
// the first over it and exits. Main thread.
class ApplicationBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tolva.Tolva")

public:
    static constexpr const char* serviceName = "org.tolva.Tolva";
    static constexpr const char* objectPath = "/org/tolva/Tolva";
    static constexpr const char* interfaceName = "org.tolva.Tolva";

    enum class Claim {
        owned,          // this process answers from now on
        alreadyRunning, // another process owns the name
        noBus,          // no session bus: the program runs on its own
    };

    // Arguments forwarded by a second start: its argument list (program name first) and its working folder.
    using OpenHandler = std::function<void(const QStringList& arguments, const QString& workingFolder)>;

    explicit ApplicationBus(QDBusConnection connection, QObject* parent = nullptr);
    ~ApplicationBus() override;

    Claim claim();
    // Hands the arguments to the process that owns the name; false when it could not be reached.
    bool forward(const QStringList& arguments, const QString& workingFolder) const;

    void setOpenHandler(OpenHandler handler) { openHandler_ = std::move(handler); }
    void setActivateHandler(std::function<void()> handler) { activateHandler_ = std::move(handler); }

public slots:
    // D-Bus methods.
    Q_SCRIPTABLE void Open(const QStringList& arguments, const QString& workingFolder);
    Q_SCRIPTABLE void Activate();

private:
    QDBusConnection connection_;
    bool owned_ = false;
    OpenHandler openHandler_;
    std::function<void()> activateHandler_;
};

} // namespace Tolva
