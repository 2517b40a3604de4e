/*
 * Feeds the plug-in's settings window and carries its changes back into the stored defaults.
 * resolve takes the tree from its source, sendSettings builds a description from that tree and
 * sends its sections, and the changes and actions that come back are looked up in the same
 * description. Until setup has found an object that answers showSettingsWindow, bridge_ is empty
 * and nothing is sent. The callbacks given to the plug-in hold a QPointer, as it may keep them
 * longer than this manager lives.
 */
#include "Tolva/Plugin/SettingsManager.h"

#include "Tolva/Plugin/BridgeCallables.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QPointer>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

} // namespace

SettingsManager::SettingsManager(TreeSource tree, FolderChooser chooseFolder, Multipeer::NearbyEvents* nearby,
                                 const ExternalFolderEvents* folders)
    : treeSource_(std::move(tree)), chooseFolder_(std::move(chooseFolder)), nearby_(nearby), folders_(folders)
{
}

SettingsManager::~SettingsManager() = default;

// The manager is looked up again when the work runs, and the work is dropped if it is gone. The
// work receives a reference, so it needs no check of its own.
void SettingsManager::whenStillHere(std::function<void(SettingsManager&)> work)
{
    QPointer<SettingsManager> self(this);
    VeskKitCore::onMainQueue([self, work = std::move(work)] {
        if (self)
            work(*self);
    });
}

bool SettingsManager::setup(QObject* instance)
{
    AppKitBridgeProxy proxy(instance);
    if (!proxy.answers(QStringLiteral("showSettingsWindow")))
        return false;
    // Set only after the test above, so a filled bridge_ means the object had the settings window
    // message.
    bridge_ = proxy;
    QPointer<SettingsManager> self(this);
    proxy.send(QStringLiteral("setPreferenceChangeHandler:"),
               {QVariant::fromValue(BridgePreferenceHandler{[self](const QString& key, const QVariant& value) {
                   if (self)
                       self->applyPreferenceChange(key, value);
               }})});
    proxy.send(QStringLiteral("setActionHandler:"), {QVariant::fromValue(BridgeIdHandler{[self](const QString& id) {
                   if (self)
                       self->performAction(id);
               }})});
    observe();
    return true;
}

void SettingsManager::observe()
{
    // A setting may be written on any thread; the window is only ever told on the main thread.
    VeskKitCore::DefaultsEvents::follow(this, [this](const VeskKitCore::Defaults::Key&) { refreshIfVisible(); });
    // A peer change rebuilds the description from the tree already held: unlike refreshIfVisible,
    // it neither resolves again nor asks whether the window is visible.
    Multipeer::followNextTurn(nearby_, {&Multipeer::NearbyEvents::peerStatusChanged}, this, [this] { sendSettings(); });
    // The queued connection runs the refresh in this object's thread on a later turn, not inside
    // the code that emits the signal.
    if (folders_)
        connect(folders_.data(), &ExternalFolderEvents::folderChanged, this, &SettingsManager::refreshIfVisible,
                Qt::QueuedConnection);
}

void SettingsManager::resolve()
{
    // Without a source the tree becomes empty; an earlier one is not kept.
    tree_ = treeSource_ ? treeSource_() : PreferenceTree{};
}

void SettingsManager::sendSettings()
{
    QPointer<SettingsManager> self(this);
    SettingsDescription::Prompts prompts;
    prompts.askForPeerName = [self](const QString& current) {
        if (self)
            self->askForPeerName(current);
    };
    prompts.chooseLibraryFolder = [self] {
        if (self)
            self->chooseLibraryFolder();
    };
    prompts.resend = [self] {
        if (self)
            self->whenStillHere([](SettingsManager& manager) { manager.sendSettings(); });
    };
    // Kept as well as sent: acceptChange and action answer from this description, so it has to
    // match what the window shows.
    description_ = SettingsDescription::build(tree_, prompts);
    if (bridge_)
        bridge_->send(QStringLiteral("updateSettings:"), {QVariant(description_.sections())});
}

void SettingsManager::refreshIfVisible()
{
    // Changes made while the window is hidden need no record, because openSettingsWindow resolves
    // the tree afresh.
    if (!bridge_ || !bridge_->boolValue(QStringLiteral("isSettingsWindowVisible")))
        return;
    resolve();
    sendSettings();
}

void SettingsManager::openSettingsWindow()
{
    if (!bridge_)
        return;
    // The sections go out before the window is shown, so it opens with current values.
    resolve();
    sendSettings();
    if (!bridge_->send(QStringLiteral("showSettingsWindow")))
        qCWarning(Log::app).noquote() << QStringLiteral("[SettingsBridgeProxy] WARNING: instance does not respond to showSettingsWindow");
}

void SettingsManager::applyPreferenceChange(const QString& key, const QVariant& value)
{
    // Only a key that the current description accepts is written, and what is stored is the change
    // it returns, not the raw value from the plug-in.
    if (const auto change = description_.acceptChange(key, value)) {
        const Defaults::Key stored(change->key);
        // A boolean arrives as a number too: 0 stores false and any other value true.
        if (change->type == SettingsDescription::Change::Type::boolean)
            Defaults::setBool(change->value != 0, stored);
        else
            Defaults::setInteger(change->value, stored);
    } else {
        qCDebug(Log::app).noquote() << QStringLiteral("[SettingsManager] Ignored a change of a setting the window does not show: ") + key;
    }
    // This runs even when the change was ignored, and it reads the stored number back instead of
    // using the value passed in. The plug-in is therefore told the channel in force: "beta" for 1,
    // an empty name otherwise.
    if (key == QLatin1String(updateChannelKey) && bridge_) {
        const qint64 channel = Defaults::integerFor(Defaults::Key(QString::fromLatin1(updateChannelKey)));
        bridge_->setUpdateChannel(channel == 1 ? QStringLiteral("beta") : QString());
    }
}

void SettingsManager::performAction(const QString& id)
{
    // The action is held as a local copy, so it stays whole if running it leads to a new
    // description. An id without an action does nothing.
    if (const auto action = description_.action(id))
        action();
}

void SettingsManager::askForPeerName(const QString& currentName)
{
    if (!bridge_)
        return;
    QPointer<SettingsManager> self(this);
    const QString table = QStringLiteral("Multipeer");
    bridge_->send(QStringLiteral("showTextInputAlertWithParams:"),
                  {QVariantMap{
                      {QStringLiteral("title"), VeskKitCore::localizedString(QStringLiteral("Multipeer.PeerName"), table)},
                      {QStringLiteral("message"), VeskKitCore::localizedString(QStringLiteral("Multipeer.PeerName.Explainer"), table)},
                      {QStringLiteral("placeholder"), currentName},
                      {QStringLiteral("defaultValue"), currentName},
                      {QStringLiteral("completion"), QVariant::fromValue(BridgeTextCompletion{[self](std::optional<QString> answer) {
                           if (self)
                               self->storePeerName(answer);
                       }})},
                  }});
}

void SettingsManager::storePeerName(const std::optional<QString>& answer)
{
    // No answer leaves the stored name as it is.
    if (!answer)
        return;
    const QString name = SettingsDescription::peerName(*answer);
    // Trimming serves only this test: a name of spaces alone is dropped, but spaces around other
    // text are stored if peerName leaves them in.
    if (name.trimmed().isEmpty())
        return;
    Defaults::setString(name, Defaults::Key(QString::fromLatin1(peerNameKey)));
    sendSettings();
}

void SettingsManager::chooseLibraryFolder()
{
    if (!bridge_)
        return;
    QPointer<SettingsManager> self(this);
    bridge_->send(QStringLiteral("showFolderPickerWithCompletion:"),
                  {QVariant::fromValue(BridgeFolderCompletion{[self](std::optional<QString> answer) {
                      // Tested when the answer comes, not when the picker opens, because the
                      // manager may have been destroyed in between.
                      if (!self || !answer || !self->chooseFolder_)
                          return;
                      const QUrl url(*answer, QUrl::StrictMode);
                      // Only a local folder the picker chose; nothing is fetched.
                      if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
                          return;
                      self->chooseFolder_(url.toLocalFile());
                  }})});
}

} // namespace Tolva
