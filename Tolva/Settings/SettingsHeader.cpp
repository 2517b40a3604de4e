/*
 * Counts the library's figures in the background and shows them as six labels, with FigureThrottle
 * deciding when. refresh() asks the throttle; startCount() marks the start and counts on a
 * background thread, and show(), back on the main queue, ends the count and fills the labels. A
 * request that came too early is kept as pending and leads back to refresh() through a single
 * delayed call.
 */
#include "Tolva/Settings/SettingsHeader.h"

#include "TolvaUI/Theme/Theme.h"
#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>

namespace Tolva {

// Changes nothing when it answers countNow; the caller has to call started(). After a start at
// 5000, a request at 5400 gives later, one at 5600 alreadyPending, and one at 6000 counts again if
// the count has finished.
FigureThrottle::Answer FigureThrottle::request(qint64 now)
{
    if (counting_ || (lastStart_ && now - *lastStart_ < interval)) {
        const bool already = pending_;
        pending_ = true;
        return already ? Answer::alreadyPending : Answer::later;
    }
    return Answer::countNow;
}

// Clears the pending request, which this count answers; one made while it runs is kept anew.
void FigureThrottle::started(qint64 now)
{
    lastStart_ = now;
    counting_ = true;
    pending_ = false;
}

void FigureThrottle::finished()
{
    counting_ = false;
}

// None while a count runs, since its length is unknown; show() asks again once it has finished.
std::optional<qint64> FigureThrottle::pendingAt() const
{
    if (!pending_ || counting_)
        return std::nullopt;
    return lastStart_ ? *lastStart_ + interval : 0;
}

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(VeskKitCore::Clock::current().monotonicNow().time_since_epoch()).count();
}

} // namespace

SettingsHeader::SettingsHeader(Count count, QWidget* parent)
    : QWidget(parent), count_(std::move(count)), self_(std::make_shared<QPointer<SettingsHeader>>(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(25, 10, 25, 10);
    // The order has to match texts(), whose entries are paired with the labels by index.
    const char* names[] = {"Songs", "Artists", "Duration", "Albums", "Playlists", "Size"};
    for (int i = 0; i < 6; ++i) {
        auto* value = new QLabel(QStringLiteral("\u2014"), this);
        QFont font = value->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.2);
        value->setFont(font);
        auto* name = new QLabel(VeskKitCore::localizedString(names[i], "Settings"), this);
        grid->addWidget(value, (i / 3) * 2, i % 3);
        grid->addWidget(name, (i / 3) * 2 + 1, i % 3);
        values_ << value;
    }
    setMinimumHeight(80);
}

SettingsHeader::~SettingsHeader()
{
    *self_ = nullptr;
}

void SettingsHeader::refresh()
{
    TOLVA_ASSERT_MAIN_THREAD();
    switch (throttle_.request(nowMs())) {
    case FigureThrottle::Answer::countNow:
        startCount();
        break;
    case FigureThrottle::Answer::later:
        servePendingLater();
        break;
    case FigureThrottle::Answer::alreadyPending:
        break;
    }
}

void SettingsHeader::startCount()
{
    if (!count_)
        return;
    throttle_.started(nowMs());
    // The block holds copies and not the widget itself, which may be gone before the count ends;
    // it is looked up again on the main queue.
    VeskKitCore::inBackground([count = count_, self = self_] {
        const LibraryFigures figures = count();
        VeskKitCore::onMainQueue([figures, self] {
            if (SettingsHeader* header = self->data())
                header->show(figures);
        });
    });
}

void SettingsHeader::show(const LibraryFigures& figures)
{
    TOLVA_ASSERT_MAIN_THREAD();
    throttle_.finished();
    figures_ = figures;
    const QStringList shown = texts(figures);
    for (int i = 0; i < values_.size(); ++i)
        values_[i]->setText(shown.value(i));
    servePendingLater();
}

void SettingsHeader::servePendingLater()
{
    const auto at = throttle_.pendingAt();
    if (!at || waiting_)
        return;
    waiting_ = true;
    VeskKitCore::delay(double(std::max<qint64>(0, *at - nowMs())) / 1000.0, [self = self_] {
        if (SettingsHeader* header = self->data()) {
            // Cleared before refresh(), which may need to plan another delay.
            header->waiting_ = false;
            header->refresh();
        }
    });
}

QStringList SettingsHeader::texts(const LibraryFigures& figures)
{
    const QLocale locale;
    // Whole minutes, the rest dropped: 7530 seconds are 125 minutes and read 2 h 5 min.
    const qint64 minutes = qint64(figures.seconds / 60);
    const QString duration = minutes >= 60 ? QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60)
                                           : QStringLiteral("%1 min").arg(minutes);
    return {locale.toString(figures.songs), locale.toString(figures.artists), duration,
            locale.toString(figures.albums), locale.toString(figures.playlists),
            locale.formattedDataSize(figures.bytes, 1, QLocale::DataSizeTraditionalFormat)};
}

} // namespace Tolva
