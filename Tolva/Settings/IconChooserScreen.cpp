/*
 * Draws the program's icons in code, remembers the chosen one in the settings and offers them in a
 * grid. A position in names() ties it together: render() works out colour and style from it, the
 * grid has its rows in that order, and the screen keeps the chosen one as an index. A choice goes
 * from choose() to the platform's set, which draws the icon, gives it to the windows and stores
 * the name; only then does the ring move. applyStored() repeats the drawing step at launch.
 */
#include "Tolva/Settings/IconChooserScreen.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

namespace AppIcons {

namespace {

// The two ends of the gradient behind the mark. In the White and Dark styles `deep` colours the
// mark itself and `light` is not used.
struct Colour {
    const char* name;
    QRgb light;
    QRgb deep;
};
// The order fixes each icon's index, and the first colour with the first style is the primary
// icon.
constexpr Colour colours[] = {{"Purple", 0xff9b7bff, 0xff5a34d6}, {"Strawberry", 0xffff7a90, 0xffd7264a},
                              {"Orange", 0xffffb55a, 0xffe86a12}, {"Yellow", 0xffffe070, 0xffe9b400},
                              {"Green", 0xff7ee08a, 0xff1f9e4b},  {"Blue", 0xff6fc3ff, 0xff1769d8},
                              {"Black", 0xff5a5a60, 0xff141416},  {"Snow", 0xffffffff, 0xffd9dde4}};
// render() divides by 4 and tests the style by number, so adding or reordering styles means
// changing it too.
constexpr const char* styles[] = {"Wavy", "Smooth", "White", "Dark"};

const VeskKitCore::Defaults::Key& storedKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("Alternate app icon"));
    return key;
}

} // namespace

// Colour is the outer loop and style the inner, so an index is colour * 4 + style.
// "AppIcon-Dark-Strawberry" is 1 * 4 + 3 = 7.
const QStringList& names()
{
    static const QStringList list = [] {
        QStringList made;
        for (const Colour& colour : colours)
            for (const char* style : styles)
                made << QStringLiteral("AppIcon-%1-%2").arg(QLatin1String(style), QLatin1String(colour.name));
        return made;
    }();
    return list;
}

// Finds the name's index and splits it again: 7 gives colour 7 / 4 = 1, Strawberry, and style 7 %
// 4 = 3, Dark. A size of zero or less also gives a null image, which program() takes as a failure.
QImage render(const QString& name, int size)
{
    const int index = static_cast<int>(names().indexOf(name));
    if (index < 0 || size <= 0)
        return {};
    const Colour& colour = colours[index / 4];
    const int style = index % 4;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. The corners outside the clip are never painted, so they
    // must be cleared here.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    QPainterPath shape;
    shape.addRoundedRect(box, size * 7.0 / 30, size * 7.0 / 30);
    painter.setClipPath(shape);
    // Wavy and Smooth fill with the colour; White and Dark put the colour on the mark instead.
    const QColor light = QColor::fromRgba(colour.light);
    const QColor deep = QColor::fromRgba(colour.deep);
    QColor mark = Qt::white;
    if (style <= 1) {
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, light);
        fill.setColorAt(1, deep);
        painter.fillRect(box, fill);
        // Wavy differs from Smooth only by this faint white area below a curve, which runs from
        // 70% of the height at the left edge to 65% at the right.
        if (style == 0) {
            QPainterPath wave;
            wave.moveTo(0, size * 0.7);
            wave.cubicTo(size * 0.3, size * 0.55, size * 0.6, size * 0.9, size, size * 0.65);
            wave.lineTo(size, size);
            wave.lineTo(0, size);
            painter.fillPath(wave, QColor(255, 255, 255, 60));
        }
    } else {
        painter.fillRect(box, style == 2 ? QColor(250, 250, 250) : QColor(22, 22, 26));
        mark = deep;
    }
    // The mark: a note of two heads joined by a beam.
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    // The mark is laid out on a 10 by 10 grid, so it scales with the size; at 256 one unit is 25.6
    // pixels.
    const double unit = size / 10.0;
    painter.drawEllipse(QRectF(unit * 2.2, unit * 6.0, unit * 2.0, unit * 1.6));
    painter.drawEllipse(QRectF(unit * 5.6, unit * 5.2, unit * 2.0, unit * 1.6));
    // Each stem ends at the middle of its head and lies flush with its right side: the first spans
    // x 3.7 to 4.2 and reaches y 2.6 + 4.2 = 6.8, the centre of a head from 6.0 to 7.6.
    painter.drawRect(QRectF(unit * 3.7, unit * 2.6, unit * 0.5, unit * 4.2));
    painter.drawRect(QRectF(unit * 7.1, unit * 1.8, unit * 0.5, unit * 4.2));
    QPolygonF beam({QPointF(unit * 3.7, unit * 2.6), QPointF(unit * 7.6, unit * 1.8), QPointF(unit * 7.6, unit * 2.8),
                    QPointF(unit * 3.7, unit * 3.6)});
    painter.drawPolygon(beam);
    return image;
}

Platform program()
{
    Platform platform;
    platform.current = []() -> std::optional<QString> {
        const auto stored = VeskKitCore::Defaults::stringFor(storedKey());
        // An empty stored name counts as no choice, the same as a missing one.
        if (!stored || stored->isEmpty())
            return std::nullopt;
        return stored;
    };
    platform.set = [](const std::optional<QString>& name) {
        // No name means the primary icon. An unknown name gives a null image and is refused before
        // the window icon or the setting is touched.
        const QImage image = render(name.value_or(names().front()), 256);
        if (image.isNull())
            return false;
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
        VeskKitCore::Defaults::setString(name, storedKey());
        return true;
    };
    return platform;
}

// Needs a running QApplication, because set() makes a pixmap. With nothing stored, or a name no
// longer in the list, the window icon stays as it is.
void applyStored()
{
    const Platform platform = program();
    if (const std::optional<QString> name = platform.current(); name && names().contains(*name))
        platform.set(name);
}

} // namespace AppIcons

namespace {

// Carries the rendered QImage from the model's items to the delegate.
constexpr int iconRole = Qt::UserRole + 1;

// Paints one icon in its square with a margin, ringed by 3 points of the tint when it is the one in use.
class IconDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the screen's index, so after a choice a repaint is enough to move the
    // ring.
    IconDelegate(const int& selected, QObject* parent) : QStyledItemDelegate(parent), selected_(selected) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The 8 point margin leaves room for the ring. A square of 100 gives a frame of 84 and a
        // corner radius of 19.6.
        const QRectF frame = QRectF(option.rect).adjusted(8, 8, -8, -8);
        const double radius = frame.height() * 7.0 / 30;
        const QImage image = index.data(iconRole).value<QImage>();
        QPainterPath clip;
        clip.addRoundedRect(frame, radius, radius);
        painter->setClipPath(clip);
        painter->drawImage(frame, image);
        // The ring lies outside the icon's shape and would be cut away if the clip stayed on.
        painter->setClipping(false);
        // A pressed or keyboard-current icon is darkened.
        if (option.state & (QStyle::State_Sunken | QStyle::State_HasFocus))
            painter->fillPath(clip, QColor(0, 0, 0, 102));
        if (index.row() == selected_) {
            painter->setPen(QPen(Theme::tintColor(), 3));
            painter->setBrush(Qt::NoBrush);
            // Moved out by 3 with a pen 3 wide, the ring covers 1.5 to 4.5 points beyond the icon,
            // inside the margin of 8.
            painter->drawRoundedRect(frame.adjusted(-3, -3, 3, 3), radius + 5, radius + 5);
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override { return option.decorationSize; }

private:
    const int& selected_;
};

} // namespace

IconChooserScreen::IconChooserScreen(AppIcons::Platform platform, QWidget* parent)
    : QWidget(parent), platform_(std::move(platform)), grid_(new QListView(this))
{
    setObjectName(QStringLiteral("iconChooser"));
    setWindowTitle(VeskKitCore::localizedString(QStringLiteral("AppIcon"), QStringLiteral("About")));
    const std::optional<QString> current = platform_.current ? platform_.current() : std::nullopt;
    // A stored name that is not in the list gives -1, which is raised to 0, the primary icon.
    selected_ = std::max(0, static_cast<int>(AppIcons::names().indexOf(current.value_or(AppIcons::names().front()))));
    auto* model = new QStandardItemModel(this);
    for (const QString& name : AppIcons::names()) {
        auto* item = new QStandardItem;
        // Rendered once at 128 pixels; the delegate scales it to the current square.
        item->setData(AppIcons::render(name, 128), iconRole);
        item->setData(name, Qt::AccessibleTextRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    grid_->setModel(model);
    // setItemDelegate() does not take ownership, so the grid is made the delegate's parent.
    grid_->setItemDelegate(new IconDelegate(selected_, grid_));
    grid_->setViewMode(QListView::IconMode);
    grid_->setMovement(QListView::Static);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setSpacing(0);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setUniformItemSizes(true);
    grid_->setCurrentIndex(model->index(selected_, 0));
    connect(grid_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
    // One click can raise both signals. Once the first has taken effect, the second finds the
    // index already selected and returns.
    connect(grid_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    // This window is always wide enough for the regular width's inset.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sideInset(true), 40, sideInset(true), 0);
    column->addWidget(grid_);
}

void IconChooserScreen::choose(int index)
{
    if (index < 0 || index >= static_cast<int>(AppIcons::names().size()) || index == selected_)
        return;
    // The primary icon is passed as none rather than by its name.
    const std::optional<QString> name = index == 0 ? std::nullopt : std::optional<QString>(AppIcons::names().at(index));
    // A change the platform refused leaves the icon in use shown.
    if (!platform_.set || !platform_.set(name))
        return;
    selected_ = index;
    // An item view paints on its viewport, so that is the widget to update.
    grid_->viewport()->update();
}

void IconChooserScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Four to a row, the last pixel spared so rounding never wraps one.
    const int side = std::max(1, std::min(itemSide(width(), sideInset(true)), grid_->viewport()->width() / 4) - 1);
    grid_->setIconSize({side, side});
    grid_->setGridSize({side, side});
}

} // namespace Tolva
