// Renders the shared rows, tiles and controls in every built-in theme at desktop metrics to PNG files,
// for review: TolvaUIPictures [output folder] (default "pictures").

#include "Fixture.h"
#include "PictureFolder.h"

#include "TolvaUI/Cells/AlbumSongCellDelegate.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Cells/NowPlayingIndicator.h"
#include "TolvaUI/Cells/PlaylistCellDelegate.h"
#include "TolvaUI/Controls/DragIndicatorView.h"
#include "TolvaUI/Controls/HighlightEffectButton.h"
#include "TolvaUI/Controls/IndexScrubberView.h"
#include "TolvaUI/Controls/ProgressCircleView.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"
#include "TolvaUI/Views/ElevatedImageView.h"
#include "TolvaUI/Views/PlayerEmptyStateView.h"
#include "TolvaUI/Views/TitleSubtitleView.h"

#include "VeskKit/Motion/Animator.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace Tolva;

namespace {

// A page under construction. root has no parent, so the function that asked for the page deletes
// it, and the layout and widgets go with it. The models are held apart because a view does not own
// its model.
struct Page {
    QWidget* root = nullptr;
    QVBoxLayout* layout = nullptr;
    // Must outlive the views: each page function deletes root first, and the models go afterwards,
    // when its Page leaves scope.
    std::vector<std::unique_ptr<QStandardItemModel>> models;
};

// Sets both roles because a plain widget fills itself with Window while the viewport of an item
// view uses Base. Without the auto-fill flag a child widget would let its parent's background
// show.
void colourBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Takes its colour from the theme current at the call, so a heading made before a theme change
// would keep the old colour.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(TypeStyles::medium13().font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::current().colors.text.secondary);
    label->setPalette(palette);
    return label;
}

// The margins of 16 on either side leave width - 32 for the content, and list() and
// coverFlowStrip() subtract the same 32: a page of 560 gives 528. If the margins change, those
// sums must follow.
Page newPage(int width)
{
    Page page;
    page.root = new QWidget;
    // Fixed before anything is added, because later steps read root->width() before the page is
    // shown or laid out.
    page.root->setFixedWidth(width);
    colourBackground(page.root, Theme::current().colors.contentBackground);
    page.layout = new QVBoxLayout(page.root);
    page.layout->setContentsMargins(16, 16, 16, 16);
    page.layout->setSpacing(8);
    return page;
}

// Adds a list tall enough to show its items without scrolling, with the given rows selected. It
// takes over what it is handed: the delegate becomes a child of the view and the model moves into
// page.models. The delegate must therefore be made with new and used for one list.
QListView* list(Page& page, std::unique_ptr<QStandardItemModel> model, QAbstractItemDelegate* delegate,
                const QList<int>& selected, bool iconMode = false)
{
    auto* view = new QListView(page.root);
    view->setFrameShape(QFrame::NoFrame);
    // Comes before the selection below, since setModel() gives the view a fresh selection model.
    view->setModel(model.get());
    view->setItemDelegate(delegate);
    // setItemDelegate() does not take ownership; as a child, the delegate is deleted with the
    // view.
    delegate->setParent(view);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    colourBackground(view->viewport(), Theme::current().colors.contentBackground);
    if (iconMode) {
        // Set ahead of the other layout calls: icon mode brings defaults of its own, among them
        // freely movable items, which setMovement() then overrides.
        view->setViewMode(QListView::IconMode);
        view->setFlow(QListView::LeftToRight);
        view->setWrapping(true);
        view->setResizeMode(QListView::Adjust);
        view->setMovement(QListView::Static);
        view->setSpacing(4);
    }
    // Select adds to what is already selected, so the rows gather instead of replacing one
    // another.
    for (int row : selected)
        view->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select);
    int height = 0;
    QStyleOptionViewItem option;
    // The view has not been laid out yet, so the size hints get the page's inner width by hand.
    option.rect = QRect(0, 0, page.root->width() - 32, 40);
    if (iconMode) {
        const QSize tile = delegate->sizeHint(option, model->index(0, 0));
        // The first tile's size stands for them all, and at least one tile is counted per row,
        // which also keeps the division below from dividing by zero. On a page of 620, a tile of
        // 140 × 196 gives (620 - 36) / 144 = 4 per row; 9 such tiles need (9 + 3) / 4 = 3 rows and
        // a height of 3 * 204 + 8 = 620.
        const int perRow = std::max(1, (page.root->width() - 36) / (tile.width() + 4));
        height = ((model->rowCount() + perRow - 1) / perRow) * (tile.height() + 8) + 8;
    } else {
        for (int row = 0; row < model->rowCount(); ++row)
            height += delegate->sizeHint(option, model->index(row, 0)).height();
    }
    view->setFixedHeight(height);
    page.layout->addWidget(view);
    // Moving the pointer leaves the model where it is in memory, so the view's plain pointer to it
    // still holds.
    page.models.push_back(std::move(model));
    return view;
}

// Cover flow is drawn straight through the delegate: its tiles overlap, which a plain list cannot lay out.
QWidget* coverFlowStrip(Page& page)
{
    auto model = Pictures::albumTiles(true);
    // No view takes this delegate over, so the page owns it.
    auto* delegate = new AlbumGridCellDelegate(page.root);
    QStyleOptionViewItem option;
    const QSize tile = delegate->sizeHint(option, model->index(0, 0));
    const int width = page.root->width() - 32;
    // Each tile starts 45 % of a tile height below the one before. With a height of 200 the step
    // is 90, the tops lie at 20, 110, 200, 290 and 380, and the image is 200 + 360 + 40 = 600
    // high, which leaves 20 free at either end.
    const int step = tile.height() * 45 / 100;
    QImage image(QSize(width, tile.height() + 4 * step + 40) * 2, QImage::Format_ARGB32_Premultiplied);
    // The image has twice the logical size in pixels. With the ratio set before the painter
    // starts, the drawing below counts in logical pixels.
    image.setDevicePixelRatio(2.0);
    image.fill(Theme::current().colors.contentBackground);
    {
        // The block ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Far tiles first, the centred one on top.
        const int order[] = {0, 4, 1, 3, 2};
        for (int row : order) {
            // Row 2 is the centre, so the offset runs from -2 for row 0 to 2 for row 4. It moves
            // the tile down only; the tiles share one horizontal centre.
            const int offset = row - 2;
            option.rect = QRect(width / 2 - tile.width() / 2, 20 + (offset + 2) * step, tile.width(), tile.height());
            // Assigned rather than added, so no tile is drawn as selected or hovered.
            option.state = QStyle::State_Enabled;
            delegate->paint(&painter, option, model->index(row, 0));
        }
    }
    auto* label = new QLabel(page.root);
    label->setPixmap(QPixmap::fromImage(image));
    page.models.push_back(std::move(model));
    return label;
}

// Lays the page out, shows it, lets pending work finish and writes what it then looks like.
// Showing comes before the wait because it sets off the layout and paint events that the loop
// handles. A picture that cannot be written is reported, and the run goes on with the next.
void save(QWidget* widget, const QString& path)
{
    widget->adjustSize();
    widget->show();
    // Glows are rendered off the GUI thread; give them a moment to arrive.
    for (int i = 0; i < 20; ++i) {
        // Handling events lets results from other threads reach the widgets; the sleep gives those
        // threads time to work. Twenty rounds of 10 ms wait for at least 200 ms in all.
        QApplication::processEvents();
        QThread::msleep(10);
    }
    // Picks up what arrived during the last sleep.
    QApplication::processEvents();
    // The grab uses the widget's device pixel ratio: at a scale factor of 2, a page 560 wide
    // becomes a picture 1120 pixels wide.
    const QPixmap pixmap = widget->grab();
    if (!pixmap.save(path))
        QTextStream(stderr) << "could not write " << path << "\n";
    else
        QTextStream(stdout) << path << "\n";
}

// Builds the page of lists for the current theme and writes it to <name>-rows.png. Each call to
// list() pairs fixture rows with the delegate that draws them.
void rowsPage(const QString& folder, const QString& name)
{
    Page page = newPage(560);
    page.layout->addWidget(heading(QStringLiteral("Songs (media rows)"), page.root));
    // The selection gives a lone row and a run of three adjacent ones, so both cases appear in the
    // picture.
    list(page, Pictures::songRows(), new MediaCellDelegate, {1, 10, 11, 12});
    page.layout->addWidget(heading(QStringLiteral("Selected in a column without keyboard focus"), page.root));
    auto* inactive = new MediaCellDelegate;
    inactive->setFocusColumnActive(false);
    auto inactiveModel = Pictures::songRows();
    // Keeps the first two rows: of 13, removeRows(2, 11) drops the rest. Row 1, selected below, is
    // then the last one left.
    inactiveModel->removeRows(2, inactiveModel->rowCount() - 2);
    list(page, std::move(inactiveModel), inactive, {1});
    page.layout->addWidget(heading(QStringLiteral("Album songs"), page.root));
    list(page, Pictures::albumSongRows(), new AlbumSongCellDelegate, {3});
    page.layout->addWidget(heading(QStringLiteral("Artists"), page.root));
    list(page, Pictures::artistRows(), new ArtistRowDelegate, {1});
    page.layout->addWidget(heading(QStringLiteral("Folders"), page.root));
    list(page, Pictures::folderRows(), new FolderCellDelegate, {});
    page.layout->addWidget(heading(QStringLiteral("Playlists"), page.root));
    list(page, Pictures::playlistRows(), new PlaylistCellDelegate, {});
    page.layout->addStretch();
    save(page.root, folder + QStringLiteral("/%1-rows.png").arg(name));
    // Deletes the views and delegates while page still holds the models they point at.
    delete page.root;
}

// Writes the grids and the cover-flow strip to <name>-tiles.png. The lists here run in icon mode,
// where list() works out the height from the number of tiles per row.
void tilesPage(const QString& folder, const QString& name)
{
    Page page = newPage(620);
    page.layout->addWidget(heading(QStringLiteral("Album tiles"), page.root));
    list(page, Pictures::albumTiles(false), new AlbumGridCellDelegate, {2}, true);
    page.layout->addWidget(heading(QStringLiteral("Horizontal album tiles"), page.root));
    auto* strip = new HorizontalAlbumTileDelegate;
    // Must be set before list(), which asks the delegate for its tile size to work out the height.
    strip->setCellSize(QSize(140, 196));
    list(page, Pictures::horizontalTiles(), strip, {2}, true);
    page.layout->addWidget(heading(QStringLiteral("Cover flow"), page.root));
    // Unlike list(), coverFlowStrip() leaves it to the caller to put its widget into the layout.
    page.layout->addWidget(coverFlowStrip(page));
    page.layout->addStretch();
    save(page.root, folder + QStringLiteral("/%1-tiles.png").arg(name));
    delete page.root;
}

// Writes widgets that need no model to <name>-controls.png. They are children of the page's root
// or of a host inside it, so deleting root at the end frees them all.
void controlsPage(const QString& folder, const QString& name)
{
    Page page = newPage(560);
    const Theme theme = Theme::current();

    page.layout->addWidget(heading(QStringLiteral("Highlight effect buttons: filled, tinted, theme colours, bordered, disabled"), page.root));
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* button = new HighlightEffectButton(page.root);
        button->setText(QStringList{QStringLiteral("Filled"), QStringLiteral("Tinted"), QStringLiteral("Plain"),
                                    QStringLiteral("Bordered"), QStringLiteral("Disabled")}[i]);
        button->setFont(TypeStyles::secondaryMedium15().font());
        // The disabled button gets the filled style first, so the picture sets the same style side
        // by side in its enabled and disabled look.
        if (i == 0 || i == 4)
            button->configureFilled();
        else if (i == 1)
            button->configureTinted();
        else if (i == 2)
            button->applyThemeColors();
        else
            button->configureBordered();
        if (i == 4)
            button->setEnabled(false);
        buttons->addWidget(button);
    }
    page.layout->addLayout(buttons);

    page.layout->addWidget(heading(QStringLiteral("Progress circles 0, 25, 60, 100 % and drag indicators"), page.root));
    auto* small = new QHBoxLayout;
    for (double p : {0.0, 0.25, 0.6, 1.0}) {
        auto* circle = new ProgressCircleView(page.root);
        circle->setDiameter(24);
        // Keeps the theme's contrast colour but replaces its alpha with 0.1.
        circle->setBaseCircleColor(QColor::fromRgbF(theme.colors.contrast.redF(), theme.colors.contrast.greenF(),
                                                    theme.colors.contrast.blueF(), 0.1f));
        circle->setProgressLineColor(Theme::tintColor());
        circle->setProgress(p, false);
        circle->setFixedSize(32, 32);
        small->addWidget(circle);
    }
    for (auto state : {DragIndicatorState::pointingDown, DragIndicatorState::flat, DragIndicatorState::pointingUp}) {
        auto* indicator = new DragIndicatorView(page.root);
        indicator->setFixedSize(36, 12);
        indicator->setColor(theme.colors.text.tertiary);
        indicator->setState(state);
        small->addWidget(indicator);
    }
    // Takes up the free width, so the circles and indicators stay together at the left.
    small->addStretch();
    page.layout->addLayout(small);

    page.layout->addWidget(heading(QStringLiteral("Contextual message"), page.root));
    auto* message = new ContextualMessage(page.root);
    message->setTitle(QStringLiteral("Songs from another library"));
    message->setBody(QStringLiteral("Some of these songs were copied from a nearby device and keep their own tags."));
    message->setIcon(QStringLiteral("info.circle"));
    message->setPrimaryCTA(ContextualMessage::CallToAction{QStringLiteral("Review"), {}});
    message->setSecondaryCTA(ContextualMessage::CallToAction{QStringLiteral("Later"), {}});
    page.layout->addWidget(message);

    page.layout->addWidget(heading(QStringLiteral("Window notices"), page.root));
    auto* notices = new NoticeStack(page.root);
    notices->add(QStringLiteral("3 files were not imported."), QStringLiteral("cover.jpg, notes.txt, broken.flac"));
    notices->add(QStringLiteral("A change could not be saved."), QStringLiteral("The like of \u201cWave\u201d could not be stored: disk full"));
    // Repeats the notice before it word for word, so the picture shows how the stack treats a
    // duplicate.
    notices->add(QStringLiteral("A change could not be saved."), QStringLiteral("The like of \u201cWave\u201d could not be stored: disk full"));
    page.layout->addWidget(notices);

    page.layout->addWidget(heading(QStringLiteral("Player empty state, raised artwork with glow, index scrubber"), page.root));
    auto* row = new QHBoxLayout;
    auto* empty = new PlayerEmptyStateView(page.root);
    empty->setIcon(QStringLiteral("placeholder-nothing"));
    empty->setTitle(QStringLiteral("Nothing Up Next"));
    empty->setBody(QStringLiteral("Songs you add to the queue show here."));
    empty->setActions({{QStringLiteral("Shuffle All"), {}}, {QStringLiteral("Open Library"), {}}});
    // The stretch of 1 gives this view the width that its fixed neighbours, 150 and 35 wide, leave
    // over.
    row->addWidget(empty, 1);
    auto* elevatedHost = new QWidget(page.root);
    // Larger than the image to leave room for the glow and shadow around it: 20 at either side, 15
    // above and 170 - 125 = 45 below.
    elevatedHost->setFixedSize(150, 170);
    auto* elevated = new ElevatedImageView(elevatedHost);
    elevated->setUsesRadiosity(true);
    elevated->setRadiosity(Radiosity{16.0, QSizeF(0, 6), 0.5, 1.7});
    elevated->setShadow(VeskKitCore::Shadow(10, 4, 0.2f));
    elevated->setImageGeometry(QRect(20, 15, 110, 110));
    elevated->setImage(Pictures::cover(42));
    row->addWidget(elevatedHost);
    auto* scrubber = new IndexScrubberView(page.root);
    scrubber->setFixedSize(35, 220);
    scrubber->setIndices(QStringList{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
    scrubber->setBaseIndicesColor(theme.colors.text.tertiary);
    scrubber->setBaseBackgroundColor(Qt::transparent);
    scrubber->setRightInset(5);
    // No release follows, so the picture shows the scrubber while it is pressed, 90 pixels down
    // its height of 220.
    scrubber->beginPress(QPointF(10, 90));
    row->addWidget(scrubber);
    page.layout->addLayout(row);

    page.layout->addWidget(heading(QStringLiteral("Title and subtitle (player, on its dark backdrop)"), page.root));
    auto* backdrop = new QWidget(page.root);
    // A fixed colour, so this part looks the same behind the titles whatever the theme.
    colourBackground(backdrop, QColor(40, 36, 60));
    auto* backdropLayout = new QVBoxLayout(backdrop);
    auto* titles = new TitleSubtitleView(backdrop);
    titles->setTitle(QStringLiteral("Harbour Lights"));
    titles->setSubtitle(QStringLiteral("The Quiet Coast — Tide Tables"));
    backdropLayout->addWidget(titles);
    page.layout->addWidget(backdrop);

    page.layout->addWidget(heading(QStringLiteral("Module images"), page.root));
    auto* images = new QLabel(page.root);
    const QStringList names = ModuleImages::names();
    // Sixteen columns of 33 fill the inner width of 528, and adding 15 before dividing rounds the
    // row count up. With 46 names that is 61 / 16 = 3 rows, a sheet of 528 × 90 drawn on 1056 ×
    // 180 pixels.
    QImage sheet(QSize(528, 30 * ((static_cast<int>(names.size()) + 15) / 16)) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2.0);
    sheet.fill(Qt::transparent);
    {
        QPainter painter(&sheet);
        for (int i = 0; i < names.size(); ++i) {
            // Images are drawn at 24 × 24 whatever their natural size, and the scale of 2 matches
            // the sheet's ratio. The cell comes from the index: image 17 lands in column 1, row 1,
            // at (33, 30).
            const QPixmap pixmap = ModuleImages::pixmap(names[i], QSizeF(24, 24), 2.0, theme.colors.text.primary);
            painter.drawPixmap(QPointF((i % 16) * 33, (i / 16) * 30), pixmap);
        }
    }
    images->setPixmap(QPixmap::fromImage(sheet));
    page.layout->addWidget(images);

    page.layout->addStretch();
    save(page.root, folder + QStringLiteral("/%1-controls.png").arg(name));
    delete page.root;
}

} // namespace

// Writes three pages for each of four themes, twelve pictures in all. The theme's identifier
// starts each file name, so two themes with the same identifier would overwrite each other's
// files.
int main(int argc, char** argv)
{
    // Both variables must be in place before QApplication is built, because Qt reads them then. A
    // value already set wins; one that is set but empty counts as missing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    // May not return: --help or a wrong command line ends the program here, before any picture is
    // made.
    const QString folder = Pictures::outputFolder(app, QStringLiteral("Renders Tolva's rows, tiles and controls in every theme to PNG files."));
    // End states only: a picture must not catch an animation halfway.
    VeskKit::setAnimationDurationScale(0.0);
    Theme::setTintColor(Constants::defaultTintColor());
    for (const Theme& theme : {Theme::BuiltIn::lightGray(), Theme::BuiltIn::white(), Theme::BuiltIn::darkGray(),
                               Theme::BuiltIn::black()}) {
        // Comes before the pages are built, since headings, backgrounds and controls read the
        // current theme's colours as they are made.
        Theme::setCurrent(theme);
        NowPlayingIndicator::retint();
        rowsPage(folder, theme.identifier);
        tilesPage(folder, theme.identifier);
        controlsPage(folder, theme.identifier);
    }
    return 0;
}
