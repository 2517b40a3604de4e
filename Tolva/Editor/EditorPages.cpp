#include "Tolva/Editor/EditorPages.h"

#include "Tolva/Common/FocusNavigationManager.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Editor/MetadataInspector.h"

#include <QPointer>

namespace Tolva {

namespace {

// The window answers its inspector: the close button hides the column, the next and previous item step
// the focused list, and while a row is edited the window's stepping leaves the keyboard in the row.
void answerInspector(MetadataInspector& inspector, const std::function<void(MenuCommand)>& perform)
{
    QObject::connect(&inspector, &MetadataInspector::closeRequested, &inspector, [perform] {
        if (perform)
            perform(MenuCommand::toggleInspector);
    });
    QObject::connect(&inspector, &MetadataInspector::selectionMoveRequested, &inspector, [perform](int offset) {
        if (perform)
            perform(offset > 0 ? MenuCommand::goToNextItem : MenuCommand::goToPreviousItem);
    });
    // Looked up as it is told: the page is put into its layout after it is made.
    QObject::connect(&inspector, &MetadataInspector::editingChanged, &inspector,
                     [page = QPointer<MetadataInspector>(&inspector)](bool editing) {
                         if (FocusNavigationManager* focus = FocusNavigationManager::of(page))
                             focus->setInspectorFocused(editing);
                     });
}

} // namespace

void installEditorPages(PageFactories& pages)
{
    pages.inspector = [](const SongList& songs, const WindowServices& services) -> QWidget* {
        auto* inspector = new MetadataInspector(services.library, services.artwork, services.metadataWriter, services.lyricsFetcher);
        inspector->setSongs(songs);
        answerInspector(*inspector, services.perform);
        return inspector;
    };
}

} // namespace Tolva
