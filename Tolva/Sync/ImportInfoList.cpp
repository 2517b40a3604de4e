/*
 * Builds the import help's rows from a table and stacks them in a column. Each row is created in
 * table order, which the header's accessors depend on, and is then added to the layout in a
 * separate display order. The screen that owns the list reaches the rows through those accessors
 * to connect buttons and add controls.
 */
#include "Tolva/Sync/ImportInfoList.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QStyle>
#include <QVBoxLayout>

namespace Tolva {

namespace {

QString listText(const char* key)
{
    return VeskKitCore::localizedString(key, "Import");
}

// Plain pointers to string literals: the keys are looked up by listText() only when the rows are
// built.
struct RowText {
    QStyle::StandardPixmap icon;
    const char* title;
    const char* paragraph;
    const char* button; // none: the row has no button
};

} // namespace

ImportInfoList::ImportInfoList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("importInfoList"));
    // The position in this table is the index the accessors use: entry 2 must stay the files row
    // because filesItem() returns rows_[2]. To change the order on screen, change the loop that
    // fills the column instead.
    const std::array<RowText, 9> texts{{
        {QStyle::SP_FileLinkIcon, "Import.Info.Share.Title", "Import.Info.Share.Paragraph", nullptr},
        {QStyle::SP_ComputerIcon, "Import.Info.Finder.Title", "Import.Info.Finder.Paragraph", nullptr},
        {QStyle::SP_FileIcon, "Import.Info.Files.Title", "Import.Info.Files.Paragraph", "Import.Info.Files.Button"},
        {QStyle::SP_DriveCDIcon, "Import.MusicApp.Title", "Import.MusicApp.Paragraph", nullptr},
        {QStyle::SP_DriveNetIcon, "Import.Info.Airdrop.Title", "Import.Info.Airdrop.Paragraph", nullptr},
        {QStyle::SP_DirHomeIcon, "Import.Info.FileSharing.Title", "Import.TolvaFolder.Description", nullptr},
        {QStyle::SP_DirLinkIcon, "Import.Info.RemoteFolder.Title", "Import.Info.RemoteFolder.Paragraph", "Import.Info.RemoteFolder.Button"},
        {QStyle::SP_DriveNetIcon, "Import.Info.Server.Title", "Import.Info.Server.Paragraph", "Import.Info.Server.Button"},
        {QStyle::SP_BrowserReload, "Import.Info.Restore.Title", "Import.Info.Restore.Paragraph", "Import.Info.Restore.Button"},
    }};
    // Runs parallel to the table above and takes its length from its entries, so it needs one name
    // for each row, in the same order.
    static const char* const names[] = {"shareItem",   "finderItem",       "filesItem",  "musicAppImportItem", "airdropItem",
                                        "musicFolderItem", "remoteFolderItem", "serverItem", "restoreItem"};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        auto* row = new InfoItemView(this);
        row->setObjectName(QString::fromLatin1(names[index]));
        const RowText& each = texts[index];
        row->setImage(QApplication::style()->standardIcon(each.icon));
        row->setTitle(listText(each.title));
        row->setParagraph(listText(each.paragraph));
        // Rows without a button text skip both calls and keep the state InfoItemView starts with.
        if (each.button) {
            row->setButtonTitle(listText(each.button));
            row->setHasButton(true);
        }
        // rows_ has to be filled completely before the accessors are used below; until then they
        // return null.
        rows_[index] = row;
    }
    // The rows with something to do come first, so the file server's switch shows without scrolling.
    for (InfoItemView* row : {filesItem(), serverItem(), remoteFolderItem(), shareItem(), finderItem(), airdropItem(),
                              musicFolderItem(), musicAppImportItem(), restoreItem()})
        column->addWidget(row);
    // Restore is the last row added, so there is no row beneath it to divide from. This has to
    // follow if the display order changes.
    restoreItem()->setHasDivider(false);
    // Takes up spare height so the rows stay together at the top.
    column->addStretch(1);
}

void ImportInfoList::setListTheme(const std::optional<Theme>& theme)
{
    // A new row does not follow the given theme until it is named here.
    for (InfoItemView* row : {shareItem(), filesItem(), airdropItem(), musicFolderItem(), remoteFolderItem(), restoreItem()})
        row->setRowTheme(theme);
}

} // namespace Tolva
