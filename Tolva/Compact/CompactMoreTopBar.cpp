/*
 * Draws a rounded panel with an add-music button, two symbol buttons and a small text line, and
 * turns clicks into menu commands for the callback it was given. A symbol button keeps its
 * symbol's name as a property, so that a theme change can draw its icon again without knowing
 * which button it is. A second pair of the symbol buttons is made on first request, for use in a
 * navigation bar.
 */
#include "Tolva/Compact/CompactMoreTopBar.h"

#include "VeskKit/Bar/Symbols.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tolva {

namespace {
using VeskKitCore::localizedString;
}

CompactMoreTopBar::CompactMoreTopBar(std::function<void(MenuCommand)> perform, QWidget* parent)
    : QWidget(parent), perform_(std::move(perform)), addMusic_(new QPushButton(this)), version_(new QLabel(this))
{
    setObjectName(QStringLiteral("compactMoreTopBar"));
    info_ = makeButton(QStringLiteral("info.circle.fill"),
                       localizedString(QStringLiteral("About.Tolva"), QStringLiteral("About")), MenuCommand::about, 44,
                       this);
    settings_ =
        makeButton(QStringLiteral("gear"), localizedString(QStringLiteral("Settings"), QStringLiteral("Settings")),
                   MenuCommand::openSettings, 44, this);
    addMusic_->setText(localizedString(QStringLiteral("Import.AddMusic"), QStringLiteral("Import")));
    addMusic_->setFlat(true);
    QFont addFont = addMusic_->font();
    // Comes to about 11.47 points, slightly above the 11 points of the version line.
    addFont.setPointSizeF(13 * 0.882);
    addMusic_->setFont(addFont);
    QPointer<CompactMoreTopBar> self(this);
    connect(addMusic_, &QPushButton::clicked, this, [self] {
        if (self && self->perform_)
            self->perform_(MenuCommand::importMusic);
    });
    // The version line stays empty, styled as the panel's fine print.
    version_->setText(QString());
    QFont small = version_->font();
    small.setPointSizeF(11);
    small.setWeight(QFont::Medium);
    version_->setFont(small);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addMusic_, 1);
    buttons->addWidget(info_);
    buttons->addWidget(settings_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->addLayout(buttons);
    column->addWidget(version_);
    // Comes last, since it colours the add-music button, the version line and the tool buttons,
    // which must all exist by now.
    themeDidChange();
}

// The button gets no icon here: it shows just its name until themeDidChange reads the "symbol"
// property, so a call to that has to follow.
QToolButton* CompactMoreTopBar::makeButton(const QString& symbol, const QString& name, MenuCommand command, int width,
                                           QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(menuCommandKey(command));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setProperty("symbol", symbol);
    // Named as well: not every desktop draws these symbols.
    button->setText(name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMinimumWidth(width);
    QPointer<CompactMoreTopBar> self(this);
    connect(button, &QToolButton::clicked, this, [self, command] {
        // The callback is tested at the click, so a panel made with an empty one has buttons that
        // do nothing.
        if (self && self->perform_)
            self->perform_(command);
    });
    return button;
}

// Makes the pair once and returns the same buttons on later calls. Their names are taken from the
// panel's own two, so both pairs read alike.
const std::vector<QToolButton*>& CompactMoreTopBar::navigationBarButtons()
{
    if (barButtons_.empty()) {
        // Parentless until the screen's bar takes them; this bar owns them until then.
        barButtons_.push_back(makeButton(QStringLiteral("info.circle.fill"), info_->accessibleName(),
                                         MenuCommand::about, barButtonWidth(true), this));
        barButtons_.push_back(makeButton(QStringLiteral("gear"), settings_->accessibleName(), MenuCommand::openSettings,
                                         barButtonWidth(true), this));
        // No layout of the panel holds these, so left visible they would be drawn over its corner;
        // an explicit hide also keeps them hidden when the panel is shown.
        for (QToolButton* button : barButtons_)
            button->hide();
        // The constructor's pass ran before these buttons existed, so they need one of their own
        // for their icons.
        themeDidChange();
    }
    return barButtons_;
}

void CompactMoreTopBar::themeDidChange()
{
    const Theme::Color& colors = Theme::current().colors;
    for (QToolButton* button : findChildren<QToolButton*>())
        button->setIcon(VeskKit::symbolIcon(button->property("symbol").toString(), Theme::tintColor(), 17));
    // HexArgb writes the alpha as well, as in #80000000 for a half-transparent black; the default
    // name would drop it and make the colour opaque.
    addMusic_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 10px; padding: 8px 12px; color: %2; }")
                                 .arg(colors.fadedText().name(QColor::HexArgb), colors.text.primary.name(QColor::HexArgb)));
    QPalette palette = version_->palette();
    palette.setColor(QPalette::WindowText, colors.text.tertiary);
    version_->setPalette(palette);
    update();
}

void CompactMoreTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    const double radius = panelCornerRadius(true);
    // The panel is inset by 4 on each side, so a widget of 300 by 100 gets one of 292 by 92. The
    // layout margins of 14 and 10 then leave 10 at the sides and 6 above and below within it.
    panel.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), radius, radius);
    painter.fillPath(panel, Theme::current().colors.softBackground());
}

} // namespace Tolva
