/*
 * Runs one update check at a time and reports its result in an alert. checkNow hands the channel
 * and a callback to the program's check; the answer reaches take, which ends the busy state,
 * records the result and opens the alert without blocking.
 */
#include "TolvaAppKitBridge/Updates.h"

#include "TolvaAppKitBridge/BridgeText.h"
#include "TolvaAppKitBridge/BridgeValues.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace TolvaBridge {

void Updates::checkNow(QWidget* parent)
{
    // A second request during a check is dropped silently. Only take lowers the flag, so the check
    // has to call back after every run.
    if (!check_ || checking_)
        return;
    checking_ = true;
    // The answer may outlive either object. Without the updater it is dropped; without the window
    // the alert becomes application-modal.
    QPointer<Updates> self(this);
    QPointer<QWidget> window(parent);
    check_->run(channel(), [self, window](const QVariantMap& outcome) {
        if (self)
            self->take(outcome, window);
    });
}

void Updates::take(const QVariantMap& outcome, QWidget* parent)
{
    checking_ = false;
    const QString kind = stringAt(outcome, QStringLiteral("outcome")).value_or(QString());
    QString title;
    QString body;
    // Other outcomes leave the last check time, the update flag and the version as they were.
    if (kind == QLatin1String("found") || kind == QLatin1String("none")) {
        lastCheck_ = QDateTime::currentDateTime();
        hasUpdate_ = kind == QLatin1String("found");
        if (hasUpdate_)
            latestVersion_ = stringAt(outcome, QStringLiteral("version"));
    }
    if (kind == QLatin1String("found")) {
        title = QStringLiteral("Tolva %1 is available").arg(latestVersion_.value_or(QString()));
        body = stringAt(outcome, QStringLiteral("notes")).value_or(QString())
               + QStringLiteral("\n\nInstall it with your system's package manager.");
    } else if (kind == QLatin1String("none")) {
        title = text(QStringLiteral("Settings.Update.UpToDate"), QStringLiteral("Settings"), QStringLiteral("Tolva is up to date."));
    } else {
        title = QStringLiteral("Couldn't check for updates");
        body = stringAt(outcome, QStringLiteral("error")).value_or(QString());
    }
    auto* alert = new QMessageBox(kind == QLatin1String("failed") ? QMessageBox::Warning : QMessageBox::Information, title, title,
                                  QMessageBox::Ok, parent);
    alert->setObjectName(QStringLiteral("updateAlert"));
    alert->setInformativeText(body);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
}

} // namespace TolvaBridge
