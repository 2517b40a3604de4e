/*
 * Puts a collapsing title above a hosted screen and ties its size to the screen's list. The list's
 * scroll bar drives scrolled(), which turns the position into a LargeTitleCollapse, stores it and
 * sets the title area's height from it. LargeTitleView keeps no state: when it paints, it reads
 * the title and the collapse back from the wrapper. The theme is not watched here, so
 * themeDidChange() has to be called after a switch.
 */
#include "Tolva/Browse/Lists/LibraryRootWrapper.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Views/BarGlassEffectView.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Tolva {

namespace {

constexpr int titleInset = 20;

// Shared by the pill behind the small title and the button capsule, so both take the same colour.
QColor capsuleColor(const Theme& theme)
{
    return theme.isDark() ? theme.colors.denseBackground() : QColor(Qt::white);
}

// The title at the collapse's scale, shrinking towards its leading edge, on a pill once it is smallest.
class LargeTitleView : public QWidget {
public:
    LargeTitleView(const LibraryRootWrapper& wrapper, QWidget* parent) : QWidget(parent), wrapper_(wrapper)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const LargeTitleCollapse& collapse = wrapper_.collapse();
        const Theme theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = TypeStyles::semibold26().font();
        const QFontMetricsF metrics(font);
        // Elided against the unscaled width, so the cut does not move while the title shrinks.
        const QString text = metrics.elidedText(wrapper_.title(), Qt::ElideRight, width() - titleInset);
        // Leaves 8 below the descent: a view 52 high with a descent of 6 gets its baseline at 38.
        const double baseline = height() - 8.0 - metrics.descent();
        // The origin moves to the text's left end on the baseline before scaling, so the title
        // shrinks towards that point. The later translation is scaled too: at scale 0.5 a
        // translation of 10 moves the text by 5.
        painter.translate(titleInset, baseline);
        painter.scale(collapse.scale, collapse.scale);
        painter.translate(0, collapse.translation);
        if (collapse.isMinimized) {
            // Relative to the baseline origin: 12 beyond the text on either side, 6 above and
            // below, all shrunk by the scale. A radius of half the height makes the ends round.
            const QRectF text_rect(-12, -metrics.ascent() - 6, metrics.horizontalAdvance(text) + 24, metrics.height() + 12);
            QPainterPath pill;
            pill.addRoundedRect(text_rect, text_rect.height() / 2, text_rect.height() / 2);
            QColor fill = capsuleColor(theme);
            fill.setAlphaF(0.85);
            painter.fillPath(pill, fill);
        }
        painter.setFont(font);
        painter.setPen(theme.colors.text.primary);
        painter.drawText(QPointF(0, 0), text);
    }

private:
    const LibraryRootWrapper& wrapper_;
};

} // namespace

LibraryRootWrapper::LibraryRootWrapper(QWidget* hosted, const QString& title, std::vector<QWidget*> buttons, QWidget* parent)
    : QWidget(parent), hosted_(hosted), title_(title)
{
    setObjectName(QStringLiteral("libraryRootWrapper"));
    titleArea_ = new QWidget(this);
    titleArea_->setObjectName(QStringLiteral("libraryRootTitle"));
    titleArea_->setFixedHeight(int(LargeTitleCollapse::fullHeight));
    auto* titleLine = new QHBoxLayout(titleArea_);
    titleLine->setContentsMargins(0, 0, 15, 0);
    titleLine->addWidget(new LargeTitleView(*this, titleArea_), 1);
    if (!buttons.empty()) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 0, 6, 0);
        rowLayout->setSpacing(0);
        for (QWidget* button : buttons)
            rowLayout->addWidget(button);
        capsule_ = new VeskKit::BarGlassEffectView(row, titleArea_);
        capsule_->setObjectName(QStringLiteral("libraryRootButtons"));
        capsule_->setFixedHeight(int(VeskKit::BarGlassEffectView::height()));
        capsule_->setFloating(false, false);
        titleLine->addWidget(capsule_, 0, Qt::AlignTop);
        titleLine->setContentsMargins(0, 2, 15, 0);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleArea_);
    layout->addWidget(hosted, 1);
    // `hosted` must not be null. It may be the scroll area itself or contain one at some depth;
    // with neither, the title keeps its full height. This comes after the title area and capsule
    // are built, because followScrolling() can call scrolled() at once and that uses both.
    auto* area = qobject_cast<QAbstractScrollArea*>(hosted);
    followScrolling(area ? area : hosted->findChild<QAbstractScrollArea*>());
    themeDidChange();
}

void LibraryRootWrapper::setTitle(const QString& title)
{
    title_ = title;
    titleArea_->update();
}

void LibraryRootWrapper::followScrolling(QAbstractScrollArea* area)
{
    // Drops the previous list first, so two lists never drive the title together. Passing null
    // just stops following and leaves the collapse as it was.
    disconnect(scrolling_);
    if (!area)
        return;
    scrolling_ = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryRootWrapper::scrolled);
    // valueChanged reports later changes alone, so a list that is already scrolled has to be
    // applied here.
    scrolled(area->verticalScrollBar()->value() - area->verticalScrollBar()->minimum());
}

void LibraryRootWrapper::scrolled(int value)
{
    const LargeTitleCollapse next = LargeTitleCollapse::at(value);
    // Done before the early return below, since floating depends on the position and not on
    // whether the collapse changed.
    if (capsule_)
        capsule_->setFloating(value > 0, true);
    // Once further scrolling no longer alters the collapse, this spares a relayout and repaint for
    // each scroll step.
    if (next.height == collapse_.height && next.scale == collapse_.scale && next.translation == collapse_.translation)
        return;
    collapse_ = next;
    // The hosted screen has the layout's stretch, so it takes up the height the title gives away.
    titleArea_->setFixedHeight(int(std::lround(collapse_.height)));
    titleArea_->update();
}

void LibraryRootWrapper::themeDidChange()
{
    // The capsule is handed its colour and needs a new one; the title view looks the theme up when
    // it paints.
    if (capsule_)
        capsule_->setContainerBackgroundColor(capsuleColor(Theme::current()));
    titleArea_->update();
}

} // namespace Tolva
