/*
 * Shows the up-next model in a small tool window and turns clicks, keys, menu choices and drops
 * into calls on that model. UpNextRows adapts the model's flat rows for the list view, RowDelegate
 * paints them, and UpNextPanel wires both to a toolbar, a menu and an empty page. Edits flow out
 * as queue positions while the rows on screen stay as they are; a sectionsChanged signal then
 * leads, through the event loop, to reloadRows, which resets the rows, picks the page and updates
 * the buttons. Adapter and panel hold the model by reference, so it has to outlive them.
 */
#include "TolvaAppKitBridge/UpNextPanel.h"

#include "TolvaAppKitBridge/BridgeText.h"
#include "TolvaAppKitBridge/UpNextDrag.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace TolvaBridge {

namespace {

// hideEvent writes the window geometry under this key, the constructor reads it back, and
// placeFirstTime takes its presence as a sign that the user has a place already.
const QString frameKey = QStringLiteral("TolvaUpNextPanel");
const QString table = QStringLiteral("PlayerView");

QString t(const char* key, const char* fallback = nullptr)
{
    return text(QString::fromLatin1(key), table, fallback ? QString::fromUtf8(fallback) : QString());
}

// Draws a header (28 high) or a song (52 high: artwork 40 × 40, title over subtitle).
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A song row is 6 + 40 + 6 high, matching the artwork offset in paint; change the two
    // together. The width is nominal, since paint works from the rectangle the view hands it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return QSize(200, index.data(UpNextRows::isHeaderRole).toBool() ? 28 : 52);
    }

    // The header branch leaves early, so both ways out restore the painter; a missed restore would
    // leak font, pen and clip into the rows painted next.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect area = option.rect;
        QFont font = option.font;
        if (index.data(UpNextRows::isHeaderRole).toBool()) {
            font.setPointSizeF(font.pointSizeF() * 0.85);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(option.palette.color(QPalette::PlaceholderText));
            painter->drawText(area.adjusted(14, 0, -14, -4), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
            painter->restore();
            return;
        }
        if (option.state & QStyle::State_Selected)
            painter->fillRect(area, option.palette.highlight());
        const QRect art(area.left() + 14, area.top() + 6, 40, 40);
        const QPixmap pixmap = index.data(UpNextRows::artworkRole).value<QPixmap>();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(art, 4, 4);
        if (pixmap.isNull()) {
            painter->fillPath(rounded, option.palette.color(QPalette::Midlight));
        } else {
            // The clip rounds the corners of the pixmap. It has to be off again before the texts,
            // which lie outside the artwork and would otherwise vanish.
            painter->setClipPath(rounded);
            painter->drawPixmap(art, pixmap);
            painter->setClipping(false);
        }
        // QRect::right() is the last column inside. In a row 340 wide at x 0 the artwork covers
        // columns 14 to 53 and the texts 64 to 324.
        const QRect texts(art.right() + 11, area.top() + 6, area.right() - art.right() - 25, 40);
        const QColor ink = option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        painter->setPen(ink);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        // The title takes the upper 20 of the 40 pixels and the subtitle starts at 21. Long texts
        // are cut with an ellipsis measured in the font they are drawn with, so the metrics are
        // taken anew once the font shrinks.
        painter->drawText(texts.adjusted(0, 0, 0, -20), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(index.data().toString(), Qt::ElideRight, texts.width()));
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(texts.adjusted(0, 21, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data(UpNextRows::subtitleRole).toString(), Qt::ElideRight, texts.width()));
        painter->restore();
    }
};

// Gives a null pixmap for bytes that are no readable image, which artwork treats like missing
// artwork. The longer side becomes 40: an 80 × 40 image ends up 40 × 20.
QPixmap decoded(const QByteArray& bytes)
{
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes))
        return {};
    return pixmap.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

UpNextRows::UpNextRows(UpNextModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

int UpNextRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: the rows hang under the invalid root index, and a row has no children of its
    // own.
    return parent.isValid() ? 0 : int(model_.rows().size());
}

// Tries the song's own picture, then the model's placeholder, then a theme icon, and keeps the
// result under the row number. A row number may mean another song after a new list, which is why
// reload empties the cache. Each entry costs 1, so up to 400 pixmaps stay before the least
// recently used go.
QPixmap UpNextRows::artwork(int row) const
{
    if (const QPixmap* kept = artwork_.object(row))
        return *kept;
    QPixmap pixmap;
    if (const auto* song = model_.songAt(row); song && song->artworkData)
        pixmap = decoded(*song->artworkData);
    if (pixmap.isNull()) {
        // The optional separates "not tried yet" from "tried without result": a missing or
        // unreadable placeholder is kept as a null pixmap and not decoded again for each row until
        // the next reload.
        if (!placeholder_)
            placeholder_ = model_.placeholderArtworkData ? decoded(*model_.placeholderArtworkData) : QPixmap();
        pixmap = !placeholder_->isNull() ? *placeholder_ : QIcon::fromTheme(QStringLiteral("audio-x-generic")).pixmap(40, 40);
    }
    // The cache owns the new pixmap and may delete it at any later insert, so callers get a copy
    // and no pointer into the cache.
    artwork_.insert(row, new QPixmap(pixmap));
    return pixmap;
}

QVariant UpNextRows::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // The row count is read live from the model, while the view hears of a new list through a
    // queued reload. An index the view still keeps can therefore lie past the end, and gets an
    // empty value.
    if (!index.isValid() || row >= rowCount())
        return {};
    const UpNextModel::Row& shown = model_.rows()[std::size_t(row)];
    switch (role) {
    case Qt::DisplayRole:
        // A row that is no header must have a song, since the pointer is followed unchecked here
        // and in the subtitle case.
        return shown.isHeader() ? shown.header->title : shown.song->title;
    case subtitleRole:
        return shown.isHeader() ? QString() : shown.song->subtitle;
    case isHeaderRole:
        return shown.isHeader();
    case artworkRole:
        // Pictures are decoded when a row is first asked for its artwork, so a long list costs
        // nothing up front.
        return shown.isHeader() ? QVariant() : QVariant(artwork(row));
    default:
        return {};
    }
}

Qt::ItemFlags UpNextRows::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space between and below the rows. It alone accepts drops,
    // so the view offers gaps as targets and not the rows themselves. Headers stay enabled but can
    // be neither selected nor dragged.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (index.data(isHeaderRole).toBool())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList UpNextRows::mimeTypes() const
{
    return {UpNextDrag::mimeType};
}

// Writes one line of text per dragged row, and dropMimeData splits at the same newline. Rows for
// which UpNextDrag gives no text are left out; if none remain, the null result keeps the view from
// starting a drag.
QMimeData* UpNextRows::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    // Selected indexes may come in the order they were clicked; sorting makes the songs travel in
    // list order.
    std::sort(rows.begin(), rows.end());
    QByteArrayList texts;
    for (int row : rows)
        if (const auto text = UpNextDrag::rowData(model_, row))
            texts.append(*text);
    if (texts.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(UpNextDrag::mimeType, texts.join('\n'));
    return data;
}

std::optional<qint64> UpNextRows::dropRow(int row, const QModelIndex& parent) const
{
    // Onto a row: refused; only between rows, or past the last.
    if (parent.isValid())
        return std::nullopt;
    // Qt reports a drop below the last item as row -1 without a parent. With 7 rows that becomes
    // 7, one past the last.
    return row < 0 ? qint64(model_.rows().size()) : qint64(row);
}

bool UpNextRows::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const
{
    const auto target = dropRow(row, parent);
    // The drop rule is asked about the gap as the view reports it, before dropMimeData shifts a
    // target off a header. The test of target must stay ahead of its use.
    return data && data->hasFormat(UpNextDrag::mimeType) && target && UpNextDrag::acceptsDropAbove(model_, *target);
}

bool UpNextRows::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    // Passing this check also guarantees that dropRow has a value, which the next step takes
    // without asking.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // With rows header, A, B, header, C, an accepted drop at 3 names the second header and becomes
    // 4, in front of C. A drop at 5 is the end and stays 5; the size test keeps it from reading
    // past the rows.
    qint64 target = *dropRow(row, parent);
    // Above a header: below it, before the first song of its section.
    if (target < qint64(model_.rows().size()) && model_.rows()[std::size_t(target)].isHeader())
        target += 1;
    std::vector<qint64> dragged;
    // Lines that do not parse as a row are skipped, and the rest still move.
    for (const QByteArray& text : data->data(UpNextDrag::mimeType).split('\n'))
        if (const auto number = UpNextDrag::parseRow(text))
            dragged.push_back(*number);
    UpNextDrag::perform(model_, dragged, target);
    // The rows move when the program answers with a new list; the view removes nothing itself.
    return false;
}

// The caches are emptied inside the reset, so the view's first queries afterwards decode pictures
// for the new rows. A reset also drops the view's selection.
void UpNextRows::reload()
{
    beginResetModel();
    artwork_.clear();
    placeholder_.reset();
    endResetModel();
}

UpNextPanel::UpNextPanel(UpNextModel& model) : QWidget(nullptr, Qt::Tool), model_(model)
{
    setObjectName(QStringLiteral("upNextPanel"));
    setWindowTitle(t("Queue.UpNext", "Up Next"));
    resize(340, 500);
    setMinimumSize(280, 200);
    setMaximumWidth(500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("UpNextToolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    remove_ = toolbar->addAction(QIcon::fromTheme(QStringLiteral("list-remove")), text(QStringLiteral("Remove")));
    remove_->setObjectName(QStringLiteral("upNextRemove"));
    remove_->setToolTip(t("Queue.Remove.Tooltip", "Remove Selected"));
    // The stretching spacer pushes the clear button to the far end, away from remove.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    clear_ = toolbar->addAction(QIcon::fromTheme(QStringLiteral("edit-clear-all")), text(QStringLiteral("Clear")));
    clear_->setObjectName(QStringLiteral("upNextClear"));
    clear_->setToolTip(t("Queue.Clear.Tooltip", "Clear Up Next"));
    layout->addWidget(toolbar);
    connect(remove_, &QAction::triggered, this, &UpNextPanel::removeSelected);
    connect(clear_, &QAction::triggered, this, &UpNextPanel::confirmClear);

    stack_ = new QStackedWidget(this);
    rows_ = new UpNextRows(model_, this);
    list_ = new QListView(stack_);
    list_->setObjectName(QStringLiteral("upNextList"));
    // The selection model comes into being with setModel, so the selectionChanged connection below
    // has to follow it. Setting another model later would bring a new selection model without that
    // connection.
    list_->setModel(rows_);
    list_->setItemDelegate(new RowDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Headers and songs differ in height; with uniform sizes the view would measure one row and
    // use it for all.
    list_->setUniformItemSizes(false);
    list_->installEventFilter(this);
    // A header gives no song here, so a double-click on it does nothing.
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const auto* song = model_.songAt(index.row()))
            model_.play(song->queueIndex);
    });
    // Empty space below the rows gives row -1, for which menuForRow has no menu. The point is in
    // viewport coordinates, hence the mapping through the viewport.
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& point) {
        if (QMenu* menu = menuForRow(list_->indexAt(point).row()))
            menu->popup(list_->viewport()->mapToGlobal(point));
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &UpNextPanel::updateToolbar);
    // The order of the pages matters: the list is page 0 and the empty message page 1, as
    // reloadRows expects.
    stack_->addWidget(list_);

    auto* empty = new QWidget(stack_);
    empty->setObjectName(QStringLiteral("upNextEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* emptyTitle = new QLabel(t("Queue.UpNext.Empty", "Up Next Is Empty"), empty);
    QFont titleFont = emptyTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setWeight(QFont::Medium);
    emptyTitle->setFont(titleFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyBody = new QLabel(t("Queue.UpNext.EmptyMessage", "There are no more songs queued up to play."), empty);
    emptyBody->setAlignment(Qt::AlignCenter);
    emptyBody->setWordWrap(true);
    emptyBody->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyBody);
    emptyLayout->addStretch(1);
    stack_->addWidget(empty);
    layout->addWidget(stack_, 1);

    // Without a stored value this changes nothing, and the size of 340 × 500 set above stands.
    restoreGeometry(QSettings().value(frameKey).toByteArray());
    // Queued, so the reload waits for the event loop: even if the program answers while a drop or
    // a menu action is still running, the rows are not reset beneath it.
    connect(&model_, &UpNextModel::sectionsChanged, this, &UpNextPanel::reloadRows, Qt::QueuedConnection);
    // The flag records that losing focus hid the panel. A panel the user had closed is not visible
    // at that moment, leaves the flag unset and so does not reappear when the program becomes
    // active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible()) {
            hiddenWhileInactive_ = true;
            hide();
        } else if (state == Qt::ApplicationActive && hiddenWhileInactive_) {
            hiddenWhileInactive_ = false;
            show();
        }
    });
    reloadRows();
}

void UpNextPanel::reloadRows()
{
    rows_->reload();
    stack_->setCurrentIndex(model_.isEmpty() ? 1 : 0);
    // Resetting the rows clears the selection without a selectionChanged signal, so the buttons
    // must be refreshed by hand.
    updateToolbar();
}

// Largest position first: taking out 5 before 2 leaves position 2 valid, while the reverse order
// would shift the later song to 4. Positions equal to notFound are not filtered here.
std::vector<qint64> UpNextPanel::selectedQueueIndices() const
{
    std::vector<qint64> indices;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        if (const auto* song = model_.songAt(index.row()))
            indices.push_back(song->queueIndex);
    std::sort(indices.begin(), indices.end(), std::greater<>());
    return indices;
}

void UpNextPanel::updateToolbar()
{
    clear_->setEnabled(!model_.isEmpty());
    remove_->setEnabled(!selectedQueueIndices().empty());
}

void UpNextPanel::removeSelected()
{
    // The rows stay on screen until a new list arrives.
    model_.remove(selectedQueueIndices());
}

// Returns at once; the answer comes later through finished. Escape counts as Cancel, the one
// button with the reject role.
void UpNextPanel::confirmClear()
{
    auto* alert = new QMessageBox(QMessageBox::Warning, t("Queue.Clear.Title", "Clear Up Next?"), t("Queue.Clear.Title", "Clear Up Next?"),
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("clearAlert"));
    alert->setInformativeText(t("Queue.Clear.Message", "This will remove all upcoming songs from the queue."));
    QPushButton* clear = alert->addButton(text(QStringLiteral("Clear")), QMessageBox::DestructiveRole);
    alert->addButton(text(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The panel may be gone when the answer arrives, so it is reached through a guarded pointer.
    QPointer<UpNextPanel> self(this);
    connect(alert, &QMessageBox::finished, alert, [alert, clear, self] {
        if (self && alert->clickedButton() == clear)
            self->model_.clear();
    });
    alert->open();
}

QMenu* UpNextPanel::menuForRow(int row)
{
    const auto* song = model_.songAt(row);
    if (!song)
        return nullptr;
    const QModelIndex index = rows_->index(row);
    // Must come before the selection is read below, so that label and removal cover the row
    // pointed at. A right-click inside a larger selection leaves that selection whole.
    if (!list_->selectionModel()->isSelected(index))
        list_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("upNextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto selected = selectedQueueIndices();
    QAction* remove = nullptr;
    // With three songs selected the entry reads "Remove 3 Songs", and there is no play entry.
    if (selected.size() > 1) {
        remove = menu->addAction(t("Queue.Remove.Multiple", "Remove %d Songs").replace(QStringLiteral("%d"), QString::number(selected.size())));
    } else {
        QAction* play = menu->addAction(t("Play", "Play"));
        // The position is copied because the song pointer leads into the model's list, which may
        // be replaced while the menu is open.
        const qint64 queueIndex = song->queueIndex;
        connect(play, &QAction::triggered, this, [this, queueIndex] { model_.play(queueIndex); });
        menu->addSeparator();
        remove = menu->addAction(t("Queue.Remove.Single", "Remove from Up Next"));
    }
    // The selection is read again when the entry is chosen; the positions counted for the label
    // are not kept.
    connect(remove, &QAction::triggered, this, &UpNextPanel::removeSelected);
    return menu;
}

bool UpNextPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key. Other keys go on to the list, which needs them for
        // moving the selection.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            removeSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpNextPanel::placeFirstTime()
{
    QWidget* main = nullptr;
    // Takes the first visible main window that is not the settings window as the one to sit
    // beside.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && qobject_cast<QMainWindow*>(window) && window->objectName() != QLatin1String("settingsWindow")) {
            main = window;
            break;
        }
    if (!QSettings().contains(frameKey)) {
        if (main) {
            const QRect frame = main->frameGeometry();
            // Sits in the lower right corner, 12 from the right edge and 60 above the bottom. For
            // a frame ending at 1199, 799 and a panel of 340 × 500 that gives 847, 239.
            move(frame.right() - width() - 12, frame.bottom() - 60 - height());
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
}

void UpNextPanel::showPanel()
{
    // Placement happens once per panel and before show, so the window does not appear in one spot
    // and jump to another.
    if (!shownBefore_) {
        placeFirstTime();
        shownBefore_ = true;
    }
    hiddenWhileInactive_ = false;
    show();
    raise();
}

void UpNextPanel::hidePanel()
{
    // If the panel is already hidden because the program is inactive, clearing the flag keeps it
    // from coming back on activation.
    hiddenWhileInactive_ = false;
    hide();
}

void UpNextPanel::hideEvent(QHideEvent* event)
{
    // Runs for a hide on losing focus too, so the last place is stored without waiting for the
    // panel to be closed.
    QSettings().setValue(frameKey, saveGeometry());
    QWidget::hideEvent(event);
}

} // namespace TolvaBridge
