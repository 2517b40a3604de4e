/*
 * Builds one sheet holding the small window pieces in a column and grabs it once. Each piece goes
 * into a layout of the sheet, which makes the sheet its parent, so the local sheet takes them all
 * with it at the end. Colours come from the current theme, so the caller sets that first.
 */
#include "Tolva/Pictures/WindowChromePictures.h"

#include "Tolva/Compact/CompactMoreTopBar.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/SeeMoreButton.h"
#include "Tolva/Window/SolidGlassView.h"
#include "Tolva/Window/SongPreviewCard.h"

#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace Pictures {

using namespace Tolva;

void saveWindowChromePictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    QWidget sheet;
    // The sheet has no main window above it to take colours from, so the theme's palette is set by
    // hand, and autofill paints the background with it.
    sheet.setPalette(MainWindow::paletteFor(Theme::current(), QApplication::palette()));
    sheet.setAutoFillBackground(true);
    sheet.resize(420, 420);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new SongPreviewCard(std::make_shared<Song>(Song::Parameters{
        .title = QStringLiteral("Morning Light"), .artistName = QStringLiteral("The Dawn"), .albumTitle = QStringLiteral("Days")}), nullptr));
    column->addWidget(new CompactMoreTopBar({}));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new SeeMoreButton(SeeMoreButton::Style::showMore));
    buttons->addWidget(new SeeMoreButton(SeeMoreButton::Style::seeAll));
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* glass = new SolidGlassView;
    glass->setContentColor(Theme::current().colors.contentBackground);
    glass->setMinimumHeight(80);
    auto* inside = new QVBoxLayout(glass);
    auto* label = new QLabel(QStringLiteral("Glass"));
    label->setTextFormat(Qt::PlainText);
    inside->addWidget(label, 0, Qt::AlignCenter);
    column->addWidget(glass);
    // The stretch takes the spare height below the glass card, so the pieces above are not pulled
    // apart to fill the sheet.
    column->addStretch(1);
    sheet.show();
    save(&sheet, prefix + QStringLiteral("chrome.png"));
}

} // namespace Pictures
