/*
 * Builds and shows the note over a host window. presentIn finds or makes the window's note, and
 * present fills its two labels, sizes and places it, then starts a timer. A counter ties each
 * timer to the presentation that began it, so presenting again or dismissing makes earlier timers
 * do nothing.
 */
#include "Tolva/Player/Bar/QueuedSongsToast.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace Tolva {

using VeskKitCore::localizedString;

QueuedSongsToast::QueuedSongsToast(QWidget* parent) : QWidget(parent), title_(new QLabel(this)), detail_(new QLabel(this))
{
    setObjectName(QStringLiteral("queuedSongsToast"));
    title_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText); // a title from tags
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(2);
    column->addWidget(title_);
    column->addWidget(detail_);
    setCursor(Qt::PointingHandCursor);
    // Hidden explicitly, since a child made before its window is shown would otherwise appear
    // along with it.
    hide();
}

void QueuedSongsToast::presentIn(QWidget* window, const SongList& songs)
{
    if (!window)
        return;
    auto* toast = window->findChild<QueuedSongsToast*>();
    if (!toast)
        toast = new QueuedSongsToast(window);
    toast->present(songs);
}

void QueuedSongsToast::present(const SongList& songs)
{
    // An empty list leaves a note already on screen, and its timer, as they are.
    if (songs.empty())
        return;
    title_->setText(songs.size() == 1 ? localizedString(QStringLiteral("Queue.Toast.One"), QStringLiteral("PlayerView"))
                                      : localizedString(QStringLiteral("Queue.Toast.Many"), QStringLiteral("PlayerView")).arg(songs.size()));
    const QString first = songs.front()->title().value_or(QString());
    detail_->setText(first);
    // Hidden before adjustSize, so a song without a title gives a one-line note instead of a blank
    // second row.
    detail_->setHidden(first.isEmpty());
    const auto& colors = Theme::current().colors;
    for (auto [label, color] : {std::pair{title_, colors.text.primary}, std::pair{detail_, colors.text.secondary}}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    adjustSize();
    if (QWidget* host = parentWidget())
        move((host->width() - width()) / 2, host->height() - height() - 96);
    show();
    raise();
    const std::uint64_t generation = ++generation_;
    // The window may delete the note during the wait. Shown at 0 s and again at 2 s, the timer due
    // at 3.2 s finds count 2 instead of 1, and the one at 5.2 s hides the note.
    QPointer<QueuedSongsToast> self(this);
    VeskKitCore::delay(visibleSeconds, [self, generation] {
        if (self && self->generation_ == generation)
            self->hide();
    });
}

void QueuedSongsToast::dismiss()
{
    ++generation_;
    hide();
}

QString QueuedSongsToast::text() const { return title_->text() + QLatin1Char('\n') + detail_->text(); }

void QueuedSongsToast::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.colors.separator, 1));
    painter.setBrush(theme.colors.contentBackground);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void QueuedSongsToast::mouseReleaseEvent(QMouseEvent*) { dismiss(); }

} // namespace Tolva
