/*
 * Fills the artwork button's menu from the row's present state. The same function runs once when
 * the menu is attached and again before each opening, so the entries follow a picture that was
 * added or removed meanwhile.
 */
#include "Tolva/Editor/MetadataArtworkMenu.h"

#include "Tolva/Editor/MetadataArtworkRow.h"
#include "Tolva/Editor/SongWebSearch.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace Tolva {

namespace {


void fill(QMenu& menu, MetadataArtworkRow& row, const SongPtr& song)
{
    menu.clear();
    const bool hasArtwork = row.artworkImage().has_value();
    if (hasArtwork)
        menu.addSection(VeskKitCore::localizedString("Replace", "Localizable"));
    // The actions reach the row through a guarded pointer, so one that runs after the row is gone
    // does nothing.
    QPointer<MetadataArtworkRow> guarded(&row);
    QAction* search = menu.addAction(VeskKitCore::localizedString("Search.Web", "Library"), &menu, [song] {
        if (song)
            SongWebSearch::open(*song, SongWebSearch::Kind::images);
    });
    search->setObjectName(QStringLiteral("artworkWebSearch"));
    search->setEnabled(song != nullptr);
    menu.addAction(VeskKitCore::localizedString("Paste Image", "Localizable"), &menu, [guarded] {
        if (guarded)
            guarded->pasteArtwork();
    })->setObjectName(QStringLiteral("artworkPaste"));
    // Without a picture there is nothing to remove, which is also the case just after the row was
    // marked as multiple.
    if (!hasArtwork)
        return;
    menu.addSeparator();
    menu.addAction(VeskKitCore::localizedString("Remove", "Localizable"), &menu, [guarded] {
        if (guarded)
            guarded->chooseArtwork(std::nullopt);
    })->setObjectName(QStringLiteral("artworkRemove"));
}

} // namespace

void attachArtworkMenu(MetadataArtworkRow& row, const SongPtr& song)
{
    auto* menu = new QMenu(&row);
    QObject::connect(menu, &QMenu::aboutToShow, &row, [menu, &row, song] { fill(*menu, row, song); });
    fill(*menu, row, song);
    row.imageAddButton()->setMenu(menu);
}

} // namespace Tolva
