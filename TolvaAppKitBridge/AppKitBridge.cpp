/*
 * Forwards the calls the program makes by name to the models, windows and services the bridge
 * owns, after turning the QVariant arguments into the types those parts take. Data and handlers
 * land in upNextModel_ and settingsModel_, which exist from construction, so they may be sent
 * before the panel or window built on them is made. Those two windows are built by the "Made"
 * helpers on first need and then reused. Dialogs are opened on the settings window or on the
 * active one.
 */
#include "TolvaAppKitBridge/AppKitBridge.h"

#include "TolvaAppKitBridge/BridgeValues.h"
#include "TolvaAppKitBridge/NameSheet.h"
#include "TolvaAppKitBridge/SettingsWindow.h"
#include "TolvaAppKitBridge/UpNextPanel.h"

#include <QApplication>
#include <QMessageBox>

using namespace TolvaBridge;

// Defined here, where SettingsWindow and UpNextPanel are complete types: the header only forward
// declares them, and the unique_ptr members need the full types to delete their objects.
AppKitBridge::AppKitBridge() = default;

AppKitBridge::~AppKitBridge() = default;

// A value that isn't a string leaves the identifier kept so far.
void AppKitBridge::configureMainWindowEffectForSceneIdentifier(const QVariant& sceneIdentifier)
{
    // No effect is drawn on this desktop; the scene is kept for what follows it.
    if (sceneIdentifier.typeId() == QMetaType::QString)
        mainSceneIdentifier_ = sceneIdentifier.toString();
}

void AppKitBridge::startWindowMouseTracking(const QVariant& request)
{
    // toMap() yields an empty map for a value that holds no map, so start() is called in any case.
    tracking_.start(request.toMap());
}

void AppKitBridge::stopWindowMouseTracking()
{
    tracking_.stop();
}

void AppKitBridge::growMainWindow(const QVariant& request)
{
    geometry_.grow(request.toMap());
}

void AppKitBridge::restoreMainWindow(const QVariant& request)
{
    geometry_.restore(request.toMap());
}

// Builds the panel on the first call and returns the same object afterwards. It is constructed
// with upNextModel_, where sections and handlers sent earlier are already stored.
UpNextPanel& AppKitBridge::upNextPanelMade()
{
    if (!upNextPanel_)
        upNextPanel_ = std::make_unique<UpNextPanel>(upNextModel_);
    return *upNextPanel_;
}

// Before the first use there is no panel; this then answers false without making one.
bool AppKitBridge::isUpNextPanelVisible()
{
    return upNextPanel_ && upNextPanel_->isVisible();
}

void AppKitBridge::showUpNextPanel()
{
    upNextPanelMade().showPanel();
}

// Goes through upNextPanelMade(), so hiding before any show also builds the panel.
void AppKitBridge::hideUpNextPanel()
{
    upNextPanelMade().hidePanel();
}

void AppKitBridge::toggleUpNextPanel()
{
    // With no panel yet the test is false, so the first toggle shows it.
    if (isUpNextPanelVisible())
        hideUpNextPanel();
    else
        showUpNextPanel();
}

void AppKitBridge::updateUpNext(const QVariant& sections)
{
    // A value that can't be read as a list reaches the model as an empty list.
    upNextModel_.update(sections.toList());
}

void AppKitBridge::setUpNextPlaceholderArtwork(const QVariant& data)
{
    // Only a QByteArray replaces the artwork; another type leaves the present one in place.
    if (data.typeId() == QMetaType::QByteArray)
        upNextModel_.placeholderArtworkData = data.toByteArray();
}

void AppKitBridge::setUpNextMoveHandler(const QVariant& handler)
{
    // handlerOf() gives nothing for a value of another type or a handler whose run is empty, so
    // assigning its result also removes the handler set before. The other handler setters work the
    // same way.
    upNextModel_.moveHandler = handlerOf<Tolva::BridgeMoveHandler>(handler);
}

void AppKitBridge::setUpNextMoveMultipleHandler(const QVariant& handler)
{
    upNextModel_.moveMultipleHandler = handlerOf<Tolva::BridgeMoveManyHandler>(handler);
}

void AppKitBridge::setUpNextRemoveHandler(const QVariant& handler)
{
    upNextModel_.removeHandler = handlerOf<Tolva::BridgeIndexHandler>(handler);
}

void AppKitBridge::setUpNextRemoveManyHandler(const QVariant& handler)
{
    upNextModel_.removeManyHandler = handlerOf<Tolva::BridgeIndicesHandler>(handler);
}

void AppKitBridge::setUpNextPlayHandler(const QVariant& handler)
{
    upNextModel_.playHandler = handlerOf<Tolva::BridgeIndexHandler>(handler);
}

void AppKitBridge::setUpNextClearHandler(const QVariant& handler)
{
    upNextModel_.clearHandler = handlerOf<Tolva::BridgeAction>(handler);
}

SettingsWindow& AppKitBridge::settingsWindowMade()
{
    if (!settingsWindow_)
        settingsWindow_ = std::make_unique<SettingsWindow>(settingsModel_);
    return *settingsWindow_;
}

bool AppKitBridge::isSettingsWindowVisible() const
{
    return settingsWindow_ && settingsWindow_->isVisible();
}

void AppKitBridge::showSettingsWindow()
{
    settingsWindowMade().showWindow();
}

void AppKitBridge::hideSettingsWindow()
{
    // An absent window is already hidden, so none is made just to hide it.
    if (settingsWindow_)
        settingsWindow_->hide();
}

void AppKitBridge::updateSettings(const QVariant& description)
{
    // update() replaces everything, so a value that isn't a list, read here as an empty one,
    // clears the sections.
    settingsModel_.update(description.toList());
}

void AppKitBridge::setPreferenceChangeHandler(const QVariant& handler)
{
    settingsModel_.preferenceChangeHandler = handlerOf<Tolva::BridgePreferenceHandler>(handler);
}

void AppKitBridge::setActionHandler(const QVariant& handler)
{
    settingsModel_.actionHandler = handlerOf<Tolva::BridgeIdHandler>(handler);
}

// All four texts and the completion must be present with the right types; otherwise nothing opens
// and no completion runs. Empty texts are accepted, since stringAt() tells an empty string from an
// absent one.
void AppKitBridge::showTextInputAlertWithParams(const QVariant& request)
{
    const QVariantMap map = request.toMap();
    const auto title = stringAt(map, QStringLiteral("title"));
    const auto message = stringAt(map, QStringLiteral("message"));
    const auto placeholder = stringAt(map, QStringLiteral("placeholder"));
    const auto defaultValue = stringAt(map, QStringLiteral("defaultValue"));
    const auto completion = handlerOf<Tolva::BridgeTextCompletion>(map.value(QStringLiteral("completion")));
    if (!title || !message || !placeholder || !defaultValue || !completion)
        return;
    // The pointer is null until the settings window has been made; askForName() then answers at
    // once with no name.
    askForName(settingsWindow_.get(), {*title, *message, *placeholder, *defaultValue}, *completion);
}

void AppKitBridge::showFolderPickerWithCompletion(const QVariant& handler)
{
    if (const auto completion = handlerOf<Tolva::BridgeFolderCompletion>(handler))
        pickFolder(settingsWindow_.get(), *completion);
}

void AppKitBridge::performCloseOnKeyWindow()
{
    // activeWindow() is null while no window of the program has the focus. close() goes through
    // the close event, so the window can still refuse.
    if (QWidget* window = QApplication::activeWindow())
        window->close();
}

void AppKitBridge::configureDockMenu(const QVariant& description)
{
    // The description is read into a new menu first, so one that yields no menu leaves the
    // installed one alone.
    auto menu = TrayMenu::fromDescription(description.toMap());
    if (!menu)
        return;
    // The assignment destroys the former menu before the new one is installed.
    trayMenu_ = std::move(menu);
    trayMenu_->install();
}

void AppKitBridge::configureGetInfoWindowWithTitle(const QVariant&)
{
    // The editor window asks about unsaved edits itself when it closes: a second prompt here would only
    // repeat it.
}

// Marks the first top-level window whose title matches; if several share the title, the others
// stay as they are.
void AppKitBridge::setDocumentEdited(const QVariant& edited, const QVariant& windowTitle)
{
    if (edited.typeId() != QMetaType::Bool || windowTitle.typeId() != QMetaType::QString)
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QString title = window->windowTitle();
        // Qt leaves the [*] marker, the place for the modified sign, in windowTitle(), so it is
        // taken out before comparing: "Song[*]" has to match "Song".
        title.remove(QStringLiteral("[*]"));
        if (title == windowTitle.toString()) {
            window->setWindowModified(edited.toBool());
            return;
        }
    }
}

// open() returns at once, so the box lives on the heap and deletes itself when closed. A missing
// title or message becomes empty text.
void AppKitBridge::showInfoAlert(const QVariant& request)
{
    const QVariantMap map = request.toMap();
    QWidget* parent = QApplication::activeWindow();
    auto* alert = new QMessageBox(QMessageBox::Information, stringAt(map, QStringLiteral("title")).value_or(QString()),
                                  stringAt(map, QStringLiteral("title")).value_or(QString()), QMessageBox::NoButton, parent);
    alert->setObjectName(QStringLiteral("infoAlert"));
    alert->setInformativeText(stringAt(map, QStringLiteral("message")).value_or(QString()));
    alert->addButton(stringAt(map, QStringLiteral("buttonTitle")).value_or(QStringLiteral("OK")), QMessageBox::AcceptRole);
    alert->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

void AppKitBridge::setUpdateCheckHandler(const QVariant& handler)
{
    updates_.setCheck(handlerOf<Tolva::BridgeUpdateCheck>(handler));
}

void AppKitBridge::checkForUpdates(const QVariant&)
{
    // The settings window is handed over while it is showing; otherwise the active window, which
    // may be null.
    updates_.checkNow(settingsWindow_ && settingsWindow_->isVisible() ? settingsWindow_.get() : QApplication::activeWindow());
}

void AppKitBridge::setUpdateChannel(const QVariant& channel)
{
    // A value that isn't a string is passed on as an empty channel name.
    updates_.setChannel(channel.typeId() == QMetaType::QString ? channel.toString() : QString());
}

// An absent date becomes an invalid QVariant, by which a reader of the property can tell that
// there is none. latestVersionString() does the same.
QVariant AppKitBridge::lastUpdateCheckDate() const
{
    const auto date = updates_.lastCheck();
    return date ? QVariant(*date) : QVariant();
}

QVariant AppKitBridge::latestVersionString() const
{
    const auto version = updates_.latestVersion();
    return version ? QVariant(*version) : QVariant();
}
