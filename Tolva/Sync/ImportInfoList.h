#pragma once

#include "Tolva/Sync/InfoItemView.h"

#include <QWidget>

#include <array>

namespace Tolva {

// The body of the import help: nine guidance rows, one per way of bringing music in, with their texts
// and icons filled in; the screen wires the buttons. GUI thread.
class ImportInfoList : public QWidget {
    Q_OBJECT
public:
    explicit ImportInfoList(QWidget* parent = nullptr);

    InfoItemView* shareItem() const { return rows_[0]; }
    InfoItemView* finderItem() const { return rows_[1]; }
    InfoItemView* filesItem() const { return rows_[2]; }
    InfoItemView* musicAppImportItem() const { return rows_[3]; }
    InfoItemView* airdropItem() const { return rows_[4]; }
    InfoItemView* musicFolderItem() const { return rows_[5]; }
    InfoItemView* remoteFolderItem() const { return rows_[6]; }
    InfoItemView* serverItem() const { return rows_[7]; }
    InfoItemView* restoreItem() const { return rows_[8]; }

    // Passed on to six rows; the drag-and-drop, music-library and server rows keep the current theme.
    void setListTheme(const std::optional<Theme>& theme);

private:
    std::array<InfoItemView*, 9> rows_{};
};

} // namespace Tolva
