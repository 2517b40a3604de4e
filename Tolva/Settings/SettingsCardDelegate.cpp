/*
 * Lays out, paints and hit-tests the rows of a SettingsRowsModel. The static rectangle functions
 * are the shared ground: paint draws swatches and variants where swatchRect and variantRect put
 * them, and partAt tests a click against the same rectangles, so a change of geometry there
 * reaches both. sizeHint and paint are tied more loosely, by margins written out as numbers in
 * each, and have to be changed together. A left-button release goes through editorEvent, which
 * finds the part and calls the listener; no setting is written here.
 */
#include "Tolva/Settings/SettingsCardDelegate.h"

#include "Tolva/Settings/SettingsRowsModel.h"

#include "TolvaUI/Theme/Theme.h"
#include "VeskKit/Bar/Symbols.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Tolva {

namespace {

using Kind = PreferenceNode::Kind;
using RowKind = SettingsRowsModel::RowKind;

constexpr int swatchSide = 32;
constexpr int swatchPitch = 44;
constexpr int textInset = 15;
constexpr int iconSide = 28;

// Null when the view's model is something else, a proxy for example; each caller tests for that
// before it reads a row.
const SettingsRowsModel* rowsOf(const QModelIndex& index)
{
    return qobject_cast<const SettingsRowsModel*>(index.model());
}

// Traces the outline clockwise from the left edge. Qt counts angles counter-clockwise, so each
// corner is a sweep of -90 degrees: the top left one runs from 180 to 90. A section's only row
// gets all four corners, one in the middle none, so stacked rows join into one card.
QPainterPath cardShape(const QRect& card, bool first, bool last)
{
    QPainterPath path;
    const qreal r = SettingsCardDelegate::cornerRadius;
    const QRectF rect(card);
    path.moveTo(rect.left(), rect.top() + (first ? r : 0));
    if (first) {
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    } else {
        path.lineTo(rect.left(), rect.top());
        path.lineTo(rect.right(), rect.top());
    }
    if (last) {
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(rect.left() + r, rect.bottom());
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    } else {
        path.lineTo(rect.right(), rect.bottom());
        path.lineTo(rect.left(), rect.bottom());
    }
    path.closeSubpath();
    return path;
}

// Wraps the text in a box far taller than needed and returns the height it took up. The floor of
// 50 keeps a very narrow list from passing a zero or negative width.
int paragraphHeight(const QString& text, const QFont& font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(width, 50), 10000), Qt::TextWordWrap, text).height();
}

QFont smaller(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// The track is 44 by 26 at the right end of the area. The knob is 22 across: off, it starts at
// left + 2; on, at right - 24, which leaves the same margin of 2.
void paintSwitch(QPainter* painter, const QRect& area, bool on, const Theme& theme)
{
    const QRectF track(area.right() - 44, area.center().y() - 13, 44, 26);
    painter->setPen(Qt::NoPen);
    painter->setBrush(on ? Theme::tintColor() : theme.colors.separator.darker(130));
    painter->drawRoundedRect(track, 13, 13);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QRectF(on ? track.right() - 24 : track.left() + 2, track.top() + 2, 22, 22));
}

} // namespace

SettingsCardDelegate::SettingsCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect SettingsCardDelegate::cardRect(const QRect& row)
{
    return row.adjusted(inset, 0, -inset, 0);
}

// Centres the whole run of swatches in the card. With three, the run is 44 * 2 + 32 = 120 wide and
// starts 60 left of the centre, so the middle one starts at -60 + 44 = -16 and its 32 points
// straddle the centre.
QRect SettingsCardDelegate::swatchRect(const QRect& row, int index, int count)
{
    const QRect card = cardRect(row);
    const int width = swatchPitch * (count - 1) + swatchSide;
    const int left = card.center().x() - width / 2;
    return {left + swatchPitch * index, card.center().y() - swatchSide / 2, swatchSide, swatchSide};
}

// Shares the card's inner width equally, dropping the remainder. A row 600 wide has an area of
// 550; three variants with two gaps of 15 get 520 / 3 = 173 each. The test of count avoids a
// division by zero.
QRect SettingsCardDelegate::variantRect(const QRect& row, int index, int count)
{
    const QRect area = cardRect(row).adjusted(textInset, textInset / 2, -textInset, -textInset / 2);
    const int spacing = 15;
    const int width = count > 0 ? (area.width() - spacing * (count - 1)) / count : area.width();
    return {area.left() + index * (width + spacing), area.top(), width, area.height()};
}

QRect SettingsCardDelegate::accessoryRect(const QRect& row)
{
    const QRect card = cardRect(row);
    return {card.right() - textInset - 120, card.top(), 120, card.height()};
}

// A click in a gap between swatches or variants gives none and so counts as a click on the row.
std::optional<int> SettingsCardDelegate::partAt(const PreferenceNode& node, const QRect& row, const QPoint& point)
{
    const int count = SettingsRowsModel::choiceCount(node);
    if (node.kind == Kind::colorOption) {
        for (int i = 0; i < count; ++i)
            if (swatchRect(row, i, count).contains(point))
                return i;
    } else if (node.kind == Kind::themeStyle) {
        for (int i = 0; i < count; ++i)
            if (variantRect(row, i, count).contains(point))
                return i;
    } else if (node.kind == Kind::syncedPeer) {
        const QRect card = cardRect(row);
        // Has to stay the square in which paint draws the remove icon: the text area there ends
        // textInset short of the card, which puts both at card.right() - 43.
        if (QRect(card.right() - textInset - iconSide, card.center().y() - iconSide / 2, iconSide, iconSide).contains(point))
            return 0;
    }
    return std::nullopt;
}

QSize SettingsCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SettingsRowsModel* rows = rowsOf(index);
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    if (!rows)
        return {width, baseHeight};
    const auto& shown = rows->row(index.row());
    switch (shown.kind) {
    case RowKind::header:
        return {width, headerHeight};
    case RowKind::footer:
        // The 55 is the 25 and 30 that paint leaves at the sides of the description, the 40 its 10
        // above and 30 below.
        return {width, paragraphHeight(shown.node->description.value_or(QString()), smaller(option.font), width - 55) + 40};
    case RowKind::option:
        return {width, baseHeight};
    case RowKind::row:
        break;
    }
    const PreferenceNode& node = *shown.node;
    if (node.kind == Kind::themeStyle)
        return {width, 2 * baseHeight};
    // Paint uses 15 above, 20 below and 4 between title and paragraph, 39 of the 40 added here.
    // The paragraph is measured 40 narrower than it is painted (85 against 45 off the card), so
    // the estimate errs towards too tall.
    if (node.kind == Kind::info)
        return {width, QFontMetrics(option.font).height() + paragraphHeight(node.paragraph, smaller(option.font), width - 2 * inset - 85) + 40};
    if (node.kind == Kind::connection || (node.kind == Kind::syncedPeer && node.secondLine))
        return {width, baseHeight + 10};
    return {width, baseHeight};
}

// Works in layers: card, focus ring, the controls, then the title in what is left. Cases that draw
// all their own text return early, and each return after save() has to restore the painter, which
// the view goes on using for the next row.
void SettingsCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SettingsRowsModel* rows = rowsOf(index);
    if (!rows)
        return;
    const auto& shown = rows->row(index.row());
    const Theme theme = Theme::current();
    const QColor primaryText = theme.colors.text.primary;
    const QColor secondaryText = theme.colors.text.secondary;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    if (shown.kind == RowKind::header || shown.kind == RowKind::footer) {
        const bool header = shown.kind == RowKind::header;
        painter->setFont(header ? option.font : smaller(option.font));
        painter->setPen(secondaryText);
        const QRect text = option.rect.adjusted(25, header ? 0 : 10, -30, header ? -6 : -30);
        painter->drawText(text, header ? (Qt::AlignLeft | Qt::AlignBottom) : (Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                          header ? shown.node->title : shown.node->description.value_or(QString()));
        painter->restore();
        return;
    }
    const PreferenceNode& node = *shown.node;
    const bool selected = option.state & QStyle::State_Selected;
    // An info row has no card and stands as bare text on the list's background. An option row gets
    // one whatever the kind of its node.
    if (node.kind != Kind::info || shown.kind == RowKind::option) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? theme.colors.softBackground() : theme.colors.alternateCellBackground);
        painter->drawPath(cardShape(card, shown.first, shown.last));
        if (!shown.last) {
            painter->setPen(QPen(theme.colors.separator, 1));
            painter->drawLine(card.left() + textInset, card.bottom(), card.right(), card.bottom());
        }
    }
    // A pen 2 wide reaches 1 to each side of its path, so the path is moved in by 1 to keep the
    // ring inside the row.
    if (selected && (option.state & QStyle::State_HasFocus)) {
        painter->setPen(QPen(Theme::tintColor(), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(cardShape(card.adjusted(1, 1, -1, -1), shown.first, shown.last));
    }
    // The room still free in the row. Several cases below cut their control's share off it, and
    // the title is drawn last into the rest.
    QRect text = card.adjusted(textInset, 0, -textInset, 0);
    painter->setFont(option.font);
    if (shown.kind == RowKind::option) {
        painter->setPen(primaryText);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, node.optionLabels.value(shown.option));
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            painter->setPen(Theme::tintColor());
            painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u2713"));
        }
        painter->restore();
        return;
    }
    const QString detail = SettingsRowsModel::detailText(node);
    // Has to run before a detail text is drawn: it takes 18 off the right, and the detail then
    // ends to the left of the arrow instead of under it.
    const auto chevron = [&] {
        painter->setPen(secondaryText);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u203A"));
        text.adjust(0, 0, -18, 0);
    };
    switch (node.kind) {
    case Kind::group:
        if (node.symbolName && node.iconColor) {
            const QRect tile(text.left(), text.center().y() - 16, 32, 32);
            painter->setPen(Qt::NoPen);
            painter->setBrush(*node.iconColor);
            painter->drawRoundedRect(tile, 6, 6);
            text.adjust(44, 0, 0, 0);
        }
        chevron();
        break;
    case Kind::screen:
        chevron();
        break;
    case Kind::naming:
        chevron();
        painter->setPen(secondaryText);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, detail);
        break;
    case Kind::value:
        painter->setPen(secondaryText);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, detail);
        break;
    case Kind::multipleChoice:
        painter->setPen(secondaryText);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, detail + QStringLiteral("  \u2195"));
        break;
    case Kind::boolean:
        paintSwitch(painter, text, index.data(Qt::CheckStateRole).toInt() == Qt::Checked, theme);
        break;
    case Kind::colorOption: {
        const int count = SettingsRowsModel::choiceCount(node);
        const std::optional<int> chosen = SettingsRowsModel::chosenColorIndex(node);
        for (int i = 0; i < count; ++i) {
            const QRect swatch = swatchRect(option.rect, i, count);
            const QColor color = node.colorOptions[std::size_t(i)].color;
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            painter->drawEllipse(swatch.adjusted(4, 4, -4, -4));
            // An empty choice equals no index, so then no swatch gets a ring. The disc is drawn 4
            // inside the swatch and the ring 1 inside, which leaves a gap between them.
            if (chosen == i) {
                painter->setPen(QPen(color, 2));
                painter->setBrush(Qt::NoBrush);
                painter->drawEllipse(swatch.adjusted(1, 1, -1, -1));
            }
        }
        painter->setPen(chosen ? node.colorOptions[std::size_t(*chosen)].color : secondaryText);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, detail);
        break;
    }
    case Kind::themeStyle: {
        const int count = SettingsRowsModel::choiceCount(node);
        const std::optional<int> chosen = SettingsRowsModel::chosenIndex(node);
        for (int i = 0; i < count; ++i) {
            const QRect variant = variantRect(option.rect, i, count);
            painter->setPen(QPen(chosen == i ? Theme::tintColor() : theme.colors.separator, chosen == i ? 2 : 1));
            painter->setBrush(theme.colors.contentBackground);
            painter->drawRoundedRect(variant, 10, 10);
            painter->setPen(primaryText);
            painter->drawText(variant, Qt::AlignCenter, node.optionLabels.value(i));
        }
        painter->restore();
        return; // the variants carry the row's text
    }
    case Kind::action:
        // Disabled is tested first, so a destructive action that cannot be used is greyed and not
        // shown in its warning colour.
        painter->setPen(!node.enabled ? theme.colors.text.tertiary : node.destructive ? theme.colors.destructive : Theme::tintColor());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, node.title);
        painter->restore();
        return;
    case Kind::connection: {
        // A node without a status callback counts as not connected. The label names what a click
        // would do, not the present state.
        const bool connected = node.status && node.status();
        painter->setPen(connected ? theme.colors.destructive : Theme::tintColor());
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                          VeskKitCore::localizedString(connected ? "Disconnect" : "Connect", "Localizable"));
        break;
    }
    case Kind::syncedPeer: {
        const QRect remove(text.right() - iconSide, text.center().y() - iconSide / 2, iconSide, iconSide);
        VeskKit::symbolIcon(QStringLiteral("xmark"), theme.colors.text.tertiary, 15).paint(painter, remove);
        text.adjust(0, 0, -iconSide, 0);
        break;
    }
    case Kind::info: {
        painter->setPen(primaryText);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        const QRect body = card.adjusted(20, 15, -25, -20);
        painter->drawText(body, Qt::AlignLeft | Qt::AlignTop, node.title);
        painter->setFont(smaller(option.font));
        painter->setPen(secondaryText);
        painter->drawText(body.adjusted(0, QFontMetrics(bold).height() + 4, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, detail);
        painter->restore();
        return;
    }
    default:
        break;
    }
    painter->setPen(primaryText);
    painter->setFont(option.font);
    // Only these kinds have a second line, and just when there is detail to show. In a row 52 high
    // the title gets 24 and the detail 20 below it; the detail also stops 120 short, leaving room
    // for the control on the right.
    const bool twoLines = (node.kind == Kind::connection || node.kind == Kind::syncedPeer) && !detail.isEmpty();
    if (twoLines) {
        const QRect upper(text.left(), text.top() + 4, text.width(), text.height() / 2 - 2);
        painter->drawText(upper, Qt::AlignLeft | Qt::AlignBottom, node.title);
        painter->setFont(smaller(option.font));
        painter->setPen(secondaryText);
        painter->drawText(QRect(text.left(), upper.bottom() + 2, text.width() - 120, text.height() / 2 - 6), Qt::AlignLeft | Qt::AlignTop, detail);
    } else {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, node.title);
    }
    painter->restore();
}

// Acts on the release, not the press, and leaves other events, or a delegate nobody listens to, to
// the base class. True tells the view that the click has been used up.
bool SettingsCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !clicked)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    const SettingsRowsModel* rows = rowsOf(index);
    if (!rows || !(rows->flags(index) & Qt::ItemIsEnabled))
        return false;
    // Stays empty for option rows, which have no parts and are reported as a whole.
    std::optional<int> part;
    if (rows->row(index.row()).kind == RowKind::row)
        part = partAt(*rows->row(index.row()).node, option.rect, mouse->position().toPoint());
    clicked(index.row(), part, mouse->globalPosition().toPoint());
    return true;
}

} // namespace Tolva
