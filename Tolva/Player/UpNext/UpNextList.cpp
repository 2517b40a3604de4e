/*
 * Shows the songs that come next as a list or popup and turns input on it into model calls. The
 * model resets when its data changes, which swaps the view and the empty label; the delegate then
 * paints each row from the model's roles. Activation and the delete keys pass a row number to the
 * model, which changes the queue rather than its own rows. Dark and light looks share one flag on
 * the delegate, so the list setup must install that delegate before the flag is read.
 */
#include "Tolva/Player/UpNext/UpNextList.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace Tolva {

namespace {

// Paints both kinds of row from the model's roles and keeps no row state. The list reaches it
// through an unchecked cast of the view's item delegate, so the view must not be given a delegate
// of another type.
class UpNextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool onDark = false;

    struct Colors {
        QColor primary;
        QColor secondary;
        QColor selection;
        QColor background;
    };
    Colors colors() const
    {
        // The transparent background lets the page behind the list show through.
        if (onDark)
            return {Qt::white, QColor(255, 255, 255, 150), QColor(255, 255, 255, 40), Qt::transparent};
        const auto& theme = Theme::current().colors;
        return {theme.text.primary, theme.text.secondary, theme.selectionTint(), theme.contentBackground};
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool header = index.data(UpNextModel::isHeaderRole).toBool();
        // Headers are 30 high and song rows 44, which is why the view must not assume uniform item
        // sizes.
        return {1, header ? 30 : 44}; // as wide as the view
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Colors colors = this->colors();
        painter->save();
        painter->fillRect(option.rect, colors.background);
        // Text is inset by 12 on both sides, while the background, selection and focus frame use
        // the full row.
        const QRect area = option.rect.adjusted(12, 0, -12, 0);
        if (index.data(UpNextModel::isHeaderRole).toBool()) {
            QFont font = option.font;
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(colors.secondary);
            // Moving the top edge down by 8 puts the centre of the text 4 lower, so a header sits
            // nearer to its own songs than to the section above.
            painter->drawText(area.adjusted(0, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            painter->restore();
            return;
        }
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, colors.selection);
        const QFontMetrics metrics(option.font);
        const QRect title(area.left(), area.top() + 5, area.width(), metrics.height());
        // QRect::bottom() is top + height - 1. With 16 pixel lines the title covers 5 to 20 and
        // the subtitle starts at 22, ending at 37 inside the 44 pixel row.
        const QRect subtitle(area.left(), title.bottom() + 2, area.width(), metrics.height());
        painter->setPen(colors.primary);
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        painter->setPen(colors.secondary);
        painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(index.data(UpNextModel::subtitleRole).toString(), Qt::ElideRight, area.width()));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1.5));
            // Inset by one pixel so the 1.5 wide stroke stays within the row and is not painted
            // over by its neighbours.
            painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        }
        painter->restore();
    }
};

} // namespace

UpNextList::UpNextList(std::weak_ptr<HybridPlayer> player, QWidget* parent)
    : QWidget(parent), view_(new QListView(this)),
      model_(new UpNextModel(UpNextDataSource::forPlayer(player.lock()), this)), empty_(new QLabel(this))
{
    view_->setObjectName(QStringLiteral("upNextView"));
    view_->setModel(model_);
    view_->setItemDelegate(new UpNextDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    // Rows move inside; songs come in from the library's lists and from files.
    view_->setDragDropMode(QAbstractItemView::DragDrop);
    view_->setAcceptDrops(true);
    view_->setDefaultDropAction(Qt::MoveAction);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setUniformItemSizes(false);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Key presses go to the view, not to this widget, so the filter is what lets eventFilter see
    // them first.
    view_->installEventFilter(this);
    view_->setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Queue.UpNext"), QStringLiteral("PlayerView")));
    empty_->setText(VeskKitCore::localizedString(QStringLiteral("Queue.UpNext.EmptyMessage"), QStringLiteral("PlayerView")));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setObjectName(QStringLiteral("upNextEmpty"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_, 1);
    column->addWidget(empty_, 1);
    // Activating a header does nothing, because play() finds no queue position for it.
    connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { model_->play(index.row()); });
    connect(model_, &QAbstractItemModel::modelReset, this, &UpNextList::updateEmptyState);
    // The model filled itself in its constructor, before the reset signal was connected, so the
    // first state is set by hand.
    updateEmptyState();
}

void UpNextList::setOnDarkBackground(bool onDark)
{
    // The delegate's flag is a plain field the view knows nothing of, hence the explicit viewport
    // update at the end.
    static_cast<UpNextDelegate*>(view_->itemDelegate())->onDark = onDark;
    view_->viewport()->setAutoFillBackground(!onDark);
    view_->setAutoFillBackground(!onDark);
    view_->setStyleSheet(onDark ? QStringLiteral("background: transparent;") : QString());
    QPalette palette = empty_->palette();
    if (onDark)
        palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 150));
    empty_->setPalette(palette);
    view_->viewport()->update();
}

// Sets the light look's palettes at each show; the delegate reads the theme again at each paint. A
// dark list leaves early, or the theme's base and text colours would replace its own.
void UpNextList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (static_cast<UpNextDelegate*>(view_->itemDelegate())->onDark)
        return;
    // The theme's colours, read as the list comes on screen.
    const auto& colors = Theme::current().colors;
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, colors.contentBackground);
    view_->setPalette(palette);
    QPalette emptyPalette = empty_->palette();
    emptyPalette.setColor(QPalette::WindowText, colors.text.secondary);
    empty_->setPalette(emptyPalette);
}

void UpNextList::updateEmptyState()
{
    // Headers exist only for sections with songs, so a model without rows means no songs are to
    // come.
    view_->setHidden(model_->isEmpty());
    empty_->setHidden(!model_->isEmpty());
}

bool UpNextList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && view_->currentIndex().isValid()) {
            // A header or the playing song is left in place by remove(), yet the key still counts
            // as handled and goes no further.
            model_->remove(view_->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

UpNextPopup::UpNextPopup(std::weak_ptr<HybridPlayer> player, QWidget* parent)
    : QFrame(parent, Qt::Popup), list_(new UpNextList(std::move(player), this))
{
    setObjectName(QStringLiteral("upNextPopup"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    auto* title = new QLabel(VeskKitCore::localizedString(QStringLiteral("Queue.UpNext"), QStringLiteral("PlayerView")), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    title->setContentsMargins(12, 0, 12, 4);
    column->addWidget(title);
    column->addWidget(list_, 1);
    resize(320, 440);
}

// Hides the popup if it is showing; otherwise lines up its right edge with the anchor's and leaves
// 6 pixels between its foot and the anchor's top. A 320 wide popup on a 40 wide anchor starts 280
// to the left of it.
void UpNextPopup::toggleBelow(QWidget* anchor)
{
    if (isVisible())
        return hide();
    // Above the anchor when the bar sits at the foot of the screen.
    const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() - width(), -height() - 6));
    move(top);
    show();
    // Focus goes to the view so that the arrow, Enter and Delete keys work at once.
    list_->view()->setFocus();
}

void UpNextPopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Emitted from the hide event so that each way of closing reports it, a click outside as well
    // as toggleBelow().
    emit closed();
}

} // namespace Tolva
