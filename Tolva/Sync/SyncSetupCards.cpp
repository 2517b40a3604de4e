/*
 * Builds the widgets a sync setup screen is put together from: exclusive segments, a summary card,
 * an explainer card and the bar with the main button. They hold no sync logic: the owner pushes
 * values in through select(), configure() or present() and hears of clicks through std::function
 * members, which may be left empty. The themed widgets end their constructors with
 * themeDidChange(), which reads the current theme afresh and so can run again whenever the theme
 * changes.
 */
#include "Tolva/Sync/SyncSetupCards.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Sync/InfoItemView.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "VeskKit/Device/Device.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace Tolva {

namespace {

int syncCardRadius() { return VeskKit::Device::isMac() ? 16 : 20; }

QFont syncSemibold11()
{
    QFont font = TypeStyles::regular11().font();
    font.setWeight(QFont::DemiBold);
    return font;
}

// An empty symbol clears and hides the label, and a hidden widget takes no room in a box layout,
// so no gap is left before the name. Call it once the label sits in a layout: showing a label with
// no parent would open it as a window.
void setSyncSymbol(QLabel* icon, const QString& symbol)
{
    icon->setPixmap(symbol.isEmpty() ? QPixmap() : menuIcon(symbol).pixmap(20, 20));
    icon->setVisible(!symbol.isEmpty());
}

} // namespace

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Under QLabel's default, AutoText, a name that looks like HTML would be drawn as formatted
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// The rule is tied to the card's object name, so that the labels inside don't take on its
// background and corners. The name must therefore be set first: both cards do so before their
// first themeDidChange(). HexArgb keeps the alpha, without which a 0.12 tint would come out solid.
void styleSyncCard(QFrame* card, const QColor& background)
{
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                            .arg(card->objectName(), background.name(QColor::HexArgb))
                            .arg(syncCardRadius()));
}

SyncSegments::SyncSegments(const std::vector<QString>& titles, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton(this);
        // A device's name may hold an ampersand: shown, not taken for a mnemonic.
        button->setText(QString(titles[i]).replace(u'&', QStringLiteral("&&")));
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The index is the id, so idClicked, checkedId() and button() speak in positions of
        // `titles`: with two titles, 0 and 1.
        group_->addButton(button, static_cast<int>(i));
        row->addWidget(button);
    }
    group_->setExclusive(true);
    // idClicked also comes when the chosen segment is clicked again, though its state stays as it
    // was; setChecked() doesn't raise it. An owner that cares whether the choice moved has to
    // compare.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        if (changed)
            changed(index);
    });
}

// -1 while no segment is chosen, as after construction.
int SyncSegments::selected() const { return group_->checkedId(); }

void SyncSegments::select(int index)
{
    if (QAbstractButton* button = group_->button(index))
        button->setChecked(true);
}

QAbstractButton* SyncSegments::segment(int index) const { return group_->button(index); }

SyncSummaryCardView::SyncSummaryCardView(QWidget* parent)
    : QFrame(parent), leftIcon_(new QLabel), leftName_(plainLabel()), arrow_(plainLabel()), rightIcon_(new QLabel),
      rightName_(plainLabel()), pill_(plainLabel())
{
    setObjectName(QStringLiteral("syncSummaryCard"));
    for (QLabel* name : {leftName_, rightName_}) {
        name->setFont(syncSemibold11());
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    arrow_->setFont(TypeStyles::regular13().font());
    arrow_->setAlignment(Qt::AlignCenter);
    pill_->setFont(syncSemibold11());
    pill_->setAlignment(Qt::AlignCenter);
    pill_->setContentsMargins(8, 4, 8, 4);
    pill_->setObjectName(QStringLiteral("syncModePill"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(8);
    row->addWidget(leftIcon_);
    row->addWidget(leftName_);
    row->addWidget(arrow_);
    row->addWidget(rightIcon_);
    // The one stretch in the row: spare width goes to the right name, which keeps the pill at the
    // far edge.
    row->addWidget(rightName_, 1);
    row->addSpacing(2);
    row->addWidget(pill_);
    themeDidChange();
}

// The arrow is turned into words by comparing it with the two glyphs syncSetupSummary() writes;
// another glyph reads as "syncs with". With U+21CC, "Phone", "Mac" and "Add" give "Phone syncs
// both ways with Mac, Add".
QString SyncSummaryCardView::accessibleText(const State& state)
{
    const QString verb = state.arrow == QStringLiteral("\u21CC")   ? QStringLiteral("syncs both ways with")
                         : state.arrow == QStringLiteral("\u2192") ? QStringLiteral("syncs to")
                                                                   : QStringLiteral("syncs with");
    return state.leftName + u' ' + verb + u' ' + state.rightName + QStringLiteral(", ") + state.modeLabel;
}

void SyncSummaryCardView::configure(const State& state)
{
    setSyncSymbol(leftIcon_, state.leftSymbol);
    setSyncSymbol(rightIcon_, state.rightSymbol);
    leftName_->setText(state.leftName);
    arrow_->setText(state.arrow);
    rightName_->setText(state.rightName);
    pill_->setText(state.modeLabel);
    setAccessibleName(accessibleText(state));
}

void SyncSummaryCardView::themeDidChange()
{
    const Theme theme = Theme::current();
    styleSyncCard(this, theme.colors.alternateCellBackground);
    InfoItemView::colourLabel(leftName_, theme.colors.text.primary);
    InfoItemView::colourLabel(rightName_, theme.colors.text.primary);
    InfoItemView::colourLabel(arrow_, Theme::tintColor());
    pill_->setStyleSheet(
        QStringLiteral("#syncModePill { background: %1; color: %2; border-radius: 8px; }")
            .arg(theme.colors.selectionTint().name(QColor::HexArgb), Theme::tintColor().name(QColor::HexArgb)));
}

SyncExplainerView::SyncExplainerView(QWidget* parent) : QFrame(parent), icon_(new QLabel), label_(plainLabel())
{
    setObjectName(QStringLiteral("syncExplainer"));
    label_->setWordWrap(true);
    label_->setFont(TypeStyles::regular11().font());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(8);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(label_, 1);
    icon_->hide();
    themeDidChange();
}

// The flag is stored before themeDidChange() runs, since that picks the colours from it: a 12%
// tint of the destructive colour behind text of the same colour, or no background and secondary
// text.
void SyncExplainerView::present(const QString& text, bool destructive)
{
    label_->setText(text);
    destructive_ = destructive;
    icon_->setVisible(destructive);
    themeDidChange();
}

void SyncExplainerView::themeDidChange()
{
    const Theme theme = Theme::current();
    const QColor destructive = theme.colors.destructive;
    styleSyncCard(this, destructive_ ? withAlpha(destructive, 0.12) : QColor(Qt::transparent));
    InfoItemView::colourLabel(label_, destructive_ ? destructive : theme.colors.text.secondary);
    icon_->setPixmap(menuIcon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(14, 14));
}

SyncBottomActionBar::SyncBottomActionBar(QWidget* parent) : QWidget(parent), button_(new QPushButton(this))
{
    button_->setObjectName(QStringLiteral("syncPrimaryButton"));
    button_->setFixedHeight(50);
    button_->setDefault(true);
    QFont font = TypeStyles::regular13().font();
    font.setWeight(QFont::DemiBold);
    button_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (onTap)
            onTap();
    });
    themeDidChange();
}

// Loading wins over `enabled`: configure(title, true, true) still leaves the button off.
void SyncBottomActionBar::configure(const QString& title, bool enabled, bool loading)
{
    loading_ = loading;
    button_->setText(title);
    button_->setEnabled(enabled && !loading);
}

void SyncBottomActionBar::submitIfPossible()
{
    // A key press doesn't pass through the button, so what blocks a click has to be checked here.
    if (button_->isEnabled() && !loading_ && onTap)
        onTap();
}

void SyncBottomActionBar::themeDidChange()
{
    const Theme theme = Theme::current();
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, theme.colors.contentBackground);
    setPalette(own);
    button_->setStyleSheet(
        QStringLiteral("#syncPrimaryButton { background: %1; color: %2; border-radius: 12px; padding: 0 16px; }"
                       "#syncPrimaryButton:disabled { background: %3; }")
            .arg(Theme::tintColor().name(QColor::HexArgb), theme.colors.contentBackground.name(QColor::HexArgb),
                 withAlpha(Theme::tintColor(), 0.45).name(QColor::HexArgb)));
}

} // namespace Tolva
