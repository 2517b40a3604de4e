#pragma once

#include "VeskKitCore/Graphics/Menu.h"

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>

namespace VeskKitCore {

// The role of an interaction that supplies its menu when the menu is about to open.
class MenuFetchingInteraction {
public:
    // The menu to show, or none for no menu at all.
    using MenuFetcher = std::function<std::shared_ptr<Menu>(MenuFetchingInteraction&)>;
    // Run when the user chooses the preview.
    using CommitHandler = std::function<void(MenuFetchingInteraction&)>;
    // A new widget to preview above the menu, or nullptr; the menu takes it over.
    using PreviewProvider = std::function<QWidget*(MenuFetchingInteraction&)>;

    virtual ~MenuFetchingInteraction() = default;

    MenuFetcher menuFetcher;
    CommitHandler commitHandler;
    PreviewProvider previewProvider;
};

// A context menu for a widget, fetched from the model each time it opens. It belongs to the widget it
// is attached to and takes over the widget's context-menu handling.
class MenuInteraction : public QObject, public MenuFetchingInteraction {
    Q_OBJECT
public:
    explicit MenuInteraction(QWidget* view, MenuFetcher fetcher = {});

    QWidget* view() const;

    // For buttons: a click opens the menu below the button as well.
    void setShowsMenuAsPrimaryAction(bool shows);
    bool showsMenuAsPrimaryAction() const { return showsMenuAsPrimaryAction_; }

    // The menu for one request, with the preview above it; nullptr when there is no fetcher or it
    // fetched none. The caller owns it.
    QMenu* makeMenu();
    // Opens the menu at a global position; answers the open menu, or nullptr when there is none.
    QMenu* openMenu(const QPoint& globalPosition);
    // The menu now open, if any.
    QMenu* currentMenu() const;

    // Runs the commit handler, when there is one.
    void commitPreview();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> view_;
    QPointer<QMenu> current_;
    bool showsMenuAsPrimaryAction_ = false;
    QMetaObject::Connection primaryActionConnection_;
};

} // namespace VeskKitCore
