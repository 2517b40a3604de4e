// The listening history and statistics files: whatever decodes encodes to a file that decodes the same,
// and no decoded time is negative or not finite.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/History/ListeningFiles.h"



#include <cmath>

using namespace Tolva;

namespace {

// Decodes each input both as a history file and as a totals file, passing over whatever is
// refused. The decoded times go through usable(), which turns away NaN, infinities and negatives;
// then the whole result is encoded, decoded and compared.
bool usable(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0;
}

void checkHistory(const QByteArray& bytes)
{
    const auto events = ListeningFiles::decodeHistory(bytes);
    if (!events)
        return;
    for (const PlayEvent& event : *events)
        FUZZ_CHECK(usable(event.listenDuration) && event.timestamp.isValid());
    // A fixed save time keeps runs repeatable; decodeHistory() returns only the events, so this
    // time is not part of the comparison.
    const QDateTime saved = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const auto reread = ListeningFiles::decodeHistory(ListeningFiles::encodeHistory(*events, saved));
    FUZZ_CHECK(reread && *reread == *events);
}

void checkTotals(const QByteArray& bytes)
{
    const auto totals = ListeningFiles::decodeTotals(bytes);
    if (!totals)
        return;
    // The overall time is checked by itself and is not expected to equal the sum of the days.
    FUZZ_CHECK(usable(totals->allTimeListenTime));
    for (const DailyListeningTotal& day : totals->dailyTotals)
        FUZZ_CHECK(usable(day.totalListenTime) && day.date.isValid());
    const auto reread = ListeningFiles::decodeTotals(ListeningFiles::encodeTotals(*totals));
    FUZZ_CHECK(reread && *reread == *totals);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    checkHistory(bytes);
    checkTotals(bytes);
    return 0;
}
