#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QMetaType>
#include <Qt>

// The data a model gives the shared rows and tiles. Each row's look is a function of these and of the
// view's selection, focus and hover; nothing is kept per row in the delegate.
namespace Tolva::CellRoles {

enum Role {
    title = Qt::DisplayRole,
    subtitle = Qt::UserRole + 300,  // QString; absent or empty hides the tile's subtitle
    entity,                         // MediaEntityPtr
    artwork,                        // QPixmap or QImage; absent shows the row's placeholder
    isLiked,                        // bool
    isSkipped,                      // bool
    isChecked,                      // bool
    isNowPlaying,                   // bool
    isLoading,                      // bool
    hasActionButton,                // bool, true when absent
    actionButtonKind,               // int of CellActionButton::Kind
    downloadState,                  // int of CellActionButton::DownloadState; absent for none
    downloadProgress,               // double 0…1
    selectionRunPosition,           // int of SelectionRunPosition; isolated when absent
    hasAlternateBackground,         // bool
    showsDisclosureIndicator,       // bool
    trackNumber,                    // QString shown before an album song's title
    duration,                       // QString shown after it
    songCount,                      // int, folder rows
    folderCount,                    // int, folder rows
    playlistForm,                   // int flags of PlaylistRowForm
    icon,                           // QString module image name of a playlist row
    coverFlow,                      // QVariantMap of cover-flow attributes; absent for grid mode
    accessibilityText,              // QString: answered by rows through accessibilityLabel()
    suppressesArtworkFade,          // bool: artwork that arrives now shows at once instead of fading in
    isActionButtonWaiting,          // bool: the button alone shows a spinner while its action runs, and takes no tap
    isActionButtonEnabled,          // bool, true when absent; a disabled button is drawn faint and takes no tap
    contentOpacity,                 // double 0…1, 1 when absent: a row that cannot be acted on is drawn faint
};

} // namespace Tolva::CellRoles

Q_DECLARE_METATYPE(Tolva::MediaEntityPtr)
