/*
 * Lays out three utility buttons in a row of fixed height and keeps their colours in step with the
 * theme. The constructor sets sizes and order, then calls applyTheme, which changeEvent runs again
 * on a palette change. The left and right buttons are checkable and can show a selection; the
 * middle one is not.
 */
#include "Tolva/Player/Bar/CompactPlayerModeBar.h"

#include "Tolva/Player/Bar/PlayerButtons.h"

#include "TolvaUI/Theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>

namespace Tolva {

CompactPlayerModeBar::CompactPlayerModeBar(QWidget* parent)
    : QWidget(parent), left_(new PlayerUtilityButton(QStringLiteral("list.bullet"), this)),
      middle_(new PlayerUtilityButton(QStringLiteral("xmark"), this)),
      right_(new PlayerUtilityButton(QStringLiteral("quote.bubble"), this))
{
    setObjectName(QStringLiteral("modeBar"));
    left_->setObjectName(QStringLiteral("upNextModeButton"));
    middle_->setObjectName(QStringLiteral("closeModeButton"));
    right_->setObjectName(QStringLiteral("lyricsModeButton"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 8);
    for (PlayerUtilityButton* button : {left_, middle_, right_}) {
        button->setFixedSize(56, 44);
        // The platter sits 7.5 points inside the height and 5 inside the width.
        button->setPlatterSize(QSizeF(56 - 2 * 5, 44 - 2 * 7.5));
        button->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(button);
        // A stretch after each button but the last splits the spare width evenly, which keeps the
        // middle button centred.
        if (button != right_)
            row->addStretch(1);
    }
    left_->setCheckable(true);
    right_->setCheckable(true);
    applyTheme();
}

void CompactPlayerModeBar::applyTheme()
{
    QColor contrast = Theme::resolvedForCurrentStyle().colors.contrast;
    QColor normal = contrast;
    // At rest the symbols show at 0.6 of the contrast colour's full strength; an active button
    // gets all of it.
    normal.setAlphaF(0.6);
    for (PlayerUtilityButton* button : {left_, middle_, right_}) {
        button->setNormalTintColor(normal);
        button->setHighlightedTintColor(contrast);
        button->setPlatterColor(Theme::platterColor());
        button->update();
    }
}

void CompactPlayerModeBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    QWidget::changeEvent(event);
}

} // namespace Tolva
