/*
 * Builds sample item models whose rows put list and tile delegates into chosen states, with
 * invented texts and generated covers. Each model function stands alone: it makes rows with
 * item(), adds roles for the state to be shown, and hands the model to the caller, while the model
 * owns its rows. Roles left unset matter too, since delegates fall back to defaults for them.
 * Nothing is random, so repeated calls give the same content. Rows titled as selected carry no
 * role for it; the selection has to be made in the view.
 */
#include "Fixture.h"

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/PlaylistCellDelegate.h"
#include "TolvaUI/Grid/CoverFlow.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace Pictures {

using namespace Tolva;

// The seed alone decides colours and circles, so a given seed and side repeat the same picture.
// The seed must not be negative, as the hue would leave its range, and the side must be above
// zero, as it is used as a divisor.
QImage cover(int seed, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor a = QColor::fromHsv((seed * 67) % 360, 150, 220);
    // The second hue lies 140 degrees further round the colour wheel, so the gradient runs between
    // clearly different colours: seed 1 gives 67 and 207, seed 30 gives 210 and 350.
    const QColor b = QColor::fromHsv((seed * 67 + 140) % 360, 200, 120);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    // A new QImage has undefined pixels, so this fill has to cover the whole of it before the
    // translucent circles go on top.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(QColor(255, 255, 255, 40 + 30 * i));
        // Later circles are smaller and more opaque. Seed 1 at side 96 gives radii 24, 19 and 16
        // with alphas 40, 70 and 100. The centres wrap round within the image, and parts that pass
        // its edge are clipped.
        const int r = side / (3 + i + seed % 3);
        painter.drawEllipse(QPoint((seed * 37 + i * 71) % side, (seed * 53 + i * 97) % side), r, r);
    }
    return image;
}

namespace {

// The row belongs to the caller until a model takes it with appendRow(). It is made read-only so
// that a double click in a view opens no editor.
QStandardItem* item(const QString& title, const QString& subtitle)
{
    auto* row = new QStandardItem(title);
    row->setData(subtitle, CellRoles::subtitle);
    row->setEditable(false);
    return row;
}

// A QPixmap needs a running QGuiApplication, so the models with artwork can be built only after
// one exists.
QPixmap coverPixmap(int seed)
{
    return QPixmap::fromImage(cover(seed, 96));
}

} // namespace

std::unique_ptr<QStandardItemModel> songRows()
{
    auto model = std::make_unique<QStandardItemModel>();
    // Gives the row back after appending it, so roles are set on rows the model already owns.
    const auto add = [&](QStandardItem* row) { model->appendRow(row); return row; };
    auto* plain = add(item(QStringLiteral("Harbour Lights"), QStringLiteral("The Quiet Coast · Tide Tables")));
    plain->setData(coverPixmap(1), CellRoles::artwork);
    auto* selected = add(item(QStringLiteral("Selected, focused column"), QStringLiteral("Marta Ilves")));
    selected->setData(coverPixmap(2), CellRoles::artwork);
    auto* badges = add(item(QStringLiteral("Liked and excluded from shuffle"), QStringLiteral("Paper Boats")));
    badges->setData(true, CellRoles::isLiked);
    badges->setData(true, CellRoles::isSkipped);
    badges->setData(coverPixmap(3), CellRoles::artwork);
    auto* playing = add(item(QStringLiteral("Now playing"), QStringLiteral("Aurelio Banks")));
    playing->setData(true, CellRoles::isNowPlaying);
    playing->setData(coverPixmap(4), CellRoles::artwork);
    // No artwork is set here, which is the point of the row. Cover seeds follow the row's position
    // counted from one, so 5 is left out.
    auto* placeholder = add(item(QStringLiteral("No artwork yet (placeholder)"), QStringLiteral("Unknown Artist")));
    placeholder->setData(true, CellRoles::hasAlternateBackground);
    auto* downloading = add(item(QStringLiteral("Downloading 40 %"), QStringLiteral("Nearby: Office Laptop")));
    // Enums are stored as plain ints because the delegates read them back with toInt() and cast
    // them.
    downloading->setData(static_cast<int>(CellActionButton::Kind::download), CellRoles::actionButtonKind);
    downloading->setData(static_cast<int>(CellActionButton::DownloadState::downloading), CellRoles::downloadState);
    downloading->setData(0.4, CellRoles::downloadProgress);
    downloading->setData(coverPixmap(6), CellRoles::artwork);
    auto* done = add(item(QStringLiteral("Downloaded"), QStringLiteral("Nearby: Office Laptop")));
    done->setData(static_cast<int>(CellActionButton::Kind::download), CellRoles::actionButtonKind);
    done->setData(static_cast<int>(CellActionButton::DownloadState::done), CellRoles::downloadState);
    done->setData(coverPixmap(7), CellRoles::artwork);
    // The download kind without a state or progress, so the button shows its starting look.
    auto* arrow = add(item(QStringLiteral("Download button"), QStringLiteral("Nearby: Office Laptop")));
    arrow->setData(static_cast<int>(CellActionButton::Kind::download), CellRoles::actionButtonKind);
    arrow->setData(coverPixmap(8), CellRoles::artwork);
    auto* add_ = add(item(QStringLiteral("Add button and chevron"), QStringLiteral("Opens a page")));
    add_->setData(static_cast<int>(CellActionButton::Kind::add), CellRoles::actionButtonKind);
    add_->setData(true, CellRoles::showsDisclosureIndicator);
    add_->setData(coverPixmap(9), CellRoles::artwork);
    auto* loading = add(item(QStringLiteral("Loading"), QStringLiteral("Being changed")));
    loading->setData(true, CellRoles::isLoading);
    loading->setData(coverPixmap(10), CellRoles::artwork);
    // The three rows of the run must stay next to each other and in this order, since each one
    // states its own place in the run and together they form one block.
    auto* run1 = add(item(QStringLiteral("Selection run: top"), QStringLiteral("Three selected rows")));
    run1->setData(static_cast<int>(SelectionRunPosition::top), CellRoles::selectionRunPosition);
    run1->setData(coverPixmap(11), CellRoles::artwork);
    auto* run2 = add(item(QStringLiteral("Selection run: middle"), QStringLiteral("Three selected rows")));
    run2->setData(static_cast<int>(SelectionRunPosition::middle), CellRoles::selectionRunPosition);
    run2->setData(coverPixmap(12), CellRoles::artwork);
    auto* run3 = add(item(QStringLiteral("Selection run: bottom"), QStringLiteral("Three selected rows")));
    run3->setData(static_cast<int>(SelectionRunPosition::bottom), CellRoles::selectionRunPosition);
    run3->setData(coverPixmap(13), CellRoles::artwork);
    // Long enough to be cut at the page's width, so the picture shows the ellipsis.
    auto* noButton = add(item(QStringLiteral("Without action button: a title far too long for one row of the list, so "
                                             "its end is cut off and an ellipsis takes its place"),
                              QStringLiteral("And a subtitle that is just as long, running well past the trailing "
                                             "edge of the row where it too is cut")));
    // It has to be an explicit false: the tile delegate, for one, takes an unset role to mean that
    // there is a button.
    noButton->setData(false, CellRoles::hasActionButton);
    noButton->setData(coverPixmap(14), CellRoles::artwork);
    return model;
}

std::unique_ptr<QStandardItemModel> albumSongRows()
{
    auto model = std::make_unique<QStandardItemModel>();
    const QStringList titles{QStringLiteral("Overture"), QStringLiteral("Second Light"), QStringLiteral("Playing now"),
                             QStringLiteral("Selected"), QStringLiteral("Coda (liked)")};
    // Paired with the titles by position, and the loop counts the titles, so a new title needs a
    // duration as well. The values cover over an hour (3725 is 1 hour, 2 minutes and 5 seconds)
    // and a fraction just under a minute.
    const double durations[] = {65, 214, 3725, 59.9, 187};
    for (int i = 0; i < titles.size(); ++i) {
        auto* row = item(titles[i], i == 1 ? QStringLiteral("Guest: Lina Okoro") : QString());
        row->setData(QString::number(i + 1), CellRoles::trackNumber);
        row->setData(DisplayUtilities::durationString(durations[i]), CellRoles::duration);
        // Indexes 1 and 3 get the alternate background, so the second and fourth rows are striped.
        row->setData(i % 2 == 1, CellRoles::hasAlternateBackground);
        if (i == 2)
            row->setData(true, CellRoles::isNowPlaying);
        if (i == 4)
            row->setData(true, CellRoles::isLiked);
        model->appendRow(row);
    }
    return model;
}

std::unique_ptr<QStandardItemModel> artistRows()
{
    auto model = std::make_unique<QStandardItemModel>();
    const QStringList names{QStringLiteral("Aurelio Banks"), QStringLiteral("Marta Ilves"), QStringLiteral("Paper Boats")};
    for (int i = 0; i < names.size(); ++i) {
        // The counts are 1, 4 and 7 albums and 1, 15 and 29 songs, so the first row shows the
        // singular forms and the others the plural.
        auto* row = item(names[i], DisplayUtilities::albumsString(i * 3 + 1) + QStringLiteral(" · ")
                                       + DisplayUtilities::songsString(i * 14 + 1));
        if (i != 2)
            row->setData(coverPixmap(20 + i), CellRoles::artwork);
        row->setData(false, CellRoles::hasActionButton);
        model->appendRow(row);
    }
    return model;
}

std::unique_ptr<QStandardItemModel> folderRows()
{
    auto model = std::make_unique<QStandardItemModel>();
    // Songs first, then folders. The pairs cover songs alone, folders alone, both together with a
    // number of four digits, and neither.
    const int counts[][2] = {{12, 0}, {0, 3}, {1234, 2}, {0, 0}};
    const QStringList names{QStringLiteral("Live Recordings"), QStringLiteral("Archive"), QStringLiteral("Everything"),
                            QStringLiteral("Empty")};
    for (int i = 0; i < names.size(); ++i) {
        auto* row = item(names[i], QString());
        row->setData(counts[i][0], CellRoles::songCount);
        row->setData(counts[i][1], CellRoles::folderCount);
        row->setData(false, CellRoles::hasActionButton);
        model->appendRow(row);
    }
    return model;
}

std::unique_ptr<QStandardItemModel> playlistRows()
{
    auto model = std::make_unique<QStandardItemModel>();
    // The form is a set of flags joined with a bitwise or, where 0 is an ordinary playlist. The
    // icon role stays unset when no icon is given, instead of holding an empty string.
    const auto add = [&](const QString& title, const QString& subtitle, int form, const QString& icon = QString()) {
        auto* row = item(title, subtitle);
        row->setData(form, CellRoles::playlistForm);
        if (!icon.isEmpty())
            row->setData(icon, CellRoles::icon);
        model->appendRow(row);
    };
    add(QString(), QString(), PlaylistRowForm::addPlaylistActionFlag);
    add(QStringLiteral("Road Trip"), DisplayUtilities::songsString(42), 0);
    add(QStringLiteral("Without play button"), DisplayUtilities::songsString(7), PlaylistRowForm::withoutPlayButtonFlag);
    add(QStringLiteral("Liked Songs"), DisplayUtilities::songsString(1), PlaylistRowForm::notPlaylistFlag,
        QStringLiteral("button-like-selected"));
    add(QStringLiteral("Picker, not chosen"), QString(), PlaylistRowForm::includesCheckmarkFlag);
    // A chosen row needs both flags: one to have a checkmark at all, the other to show it as
    // selected. The row before has just the first.
    add(QStringLiteral("Picker, chosen"), QString(), PlaylistRowForm::includesCheckmarkFlag | PlaylistRowForm::checkmarkSelectedFlag);
    return model;
}

// The same six tiles serve both looks. AlbumGridCellDelegate chooses between them by whether the
// coverFlow role is there, so the flag decides if that role is set.
std::unique_ptr<QStandardItemModel> albumTiles(bool coverFlow)
{
    auto model = std::make_unique<QStandardItemModel>();
    const QStringList titles{QStringLiteral("Tide Tables"), QStringLiteral("A Much Longer Album Title That Wraps Over Lines"),
                             QStringLiteral("Selected"), QStringLiteral("No Artwork"), QStringLiteral("Liked, Skipped"),
                             QStringLiteral("Loading")};
    for (int i = 0; i < titles.size(); ++i) {
        auto* tile = item(titles[i], QStringLiteral("Artist %1").arg(i + 1));
        if (i != 3)
            tile->setData(QPixmap::fromImage(cover(30 + i, 344)), CellRoles::artwork);
        if (i == 4) {
            tile->setData(true, CellRoles::isLiked);
            tile->setData(true, CellRoles::isSkipped);
        }
        if (i == 5)
            tile->setData(true, CellRoles::isLoading);
        if (coverFlow) {
            CoverFlowAttributes a;
            // Offsets run from -2 to 3, with the third tile in the centre. Tiles on its left turn
            // by 0.8 and those on its right by -0.8, mirroring each other. Each step away moves a
            // tile 80 further back, so the first is at -160 and the last at -240.
            const int offset = i - 2;
            a.isCentered = offset == 0;
            a.rotation = offset == 0 ? 0.0 : (offset < 0 ? 0.8 : -0.8);
            a.zTranslation = -std::abs(offset) * 80.0;
            a.yOffset = 0;
            tile->setData(a.toVariant(), CellRoles::coverFlow);
        }
        model->appendRow(tile);
    }
    return model;
}

std::unique_ptr<QStandardItemModel> horizontalTiles()
{
    auto model = std::make_unique<QStandardItemModel>();
    for (int i = 0; i < 4; ++i) {
        // The second tile joins a long title with both badges, which narrow the title's area, so
        // wrapping and the badge column show together. Subtitles stay empty because the horizontal
        // tile does not draw them.
        auto* tile = item(i == 1 ? QStringLiteral("Liked and skipped, a title on two lines") : QStringLiteral("Strip %1").arg(i + 1),
                          QString());
        // The last tile is left without artwork to show the placeholder. At the default cell size
        // the artwork is 140 wide, so a cover of 280 has two pixels for each unit.
        if (i != 3)
            tile->setData(QPixmap::fromImage(cover(50 + i, 280)), CellRoles::artwork);
        if (i == 1) {
            tile->setData(true, CellRoles::isLiked);
            tile->setData(true, CellRoles::isSkipped);
        }
        model->appendRow(tile);
    }
    return model;
}

} // namespace Pictures
