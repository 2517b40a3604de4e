/*
 * Turns counts, library sections, entities, durations and byte sizes into display text. The count
 * functions all go through counted(), which picks either an empty text or a plural form, and
 * entitySummary() falls back on songsString() when it has no title to quote. Nothing is stored
 * between calls, so each text follows the localisation in force when it is asked for.
 */
#include "TolvaUI/Text/DisplayUtilities.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLocale>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace Tolva::DisplayUtilities {

namespace {

QString library(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library"));
}

// The noun is the source text of a plural entry and the empty key belongs to the Library table.
// Negative counts are treated like 0.
QString counted(long long count, const char* noun, const char* empty)
{
    if (count <= 0)
        return library(empty);
    return VeskKitCore::localizedCount("Counts", noun, count);
}

QString quoted(const QString& title)
{
    return QStringLiteral("\u201C") + title + QStringLiteral("\u201D");
}

} // namespace

// QT_TRANSLATE_N_NOOP only marks the text for extraction into the catalogues and passes it on
// unchanged; the translation happens in counted(). The literal must therefore stay inside the
// macro, with the same context that counted() uses.
QString songsString(long long count) { return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln song(s)"), "Empty.Songs"); }
QString albumsString(long long count) { return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln album(s)"), "Empty.Albums"); }
QString artistsString(long long count) { return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln artist(s)"), "Empty.Artists"); }
QString playlistsString(long long count)
{
    return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln playlist(s)"), "Empty.Playlists");
}
QString genresString(long long count) { return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln genre(s)"), "Empty.Genres"); }
QString composersString(long long count)
{
    return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln composer(s)"), "Empty.Composers");
}
QString yearsString(long long count) { return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln year(s)"), "Empty.Years"); }
QString foldersString(long long count) { return counted(count, QT_TRANSLATE_N_NOOP("Counts", "%Ln folder(s)"), "Empty.Folders"); }

QString sectionTitle(LibrarySection section)
{
    switch (section) {
    case LibrarySection::songs: return library("Songs");
    case LibrarySection::albums: return library("Albums");
    case LibrarySection::artists: return library("Artists");
    case LibrarySection::playlists: return library("Playlists");
    case LibrarySection::genres: return library("Genres");
    case LibrarySection::composers: return library("Composers");
    case LibrarySection::years: return library("Years");
    }
    // Reached only by a value outside the cases above; a new section needs its own case or it
    // shows an empty title.
    return {};
}

// A null entity fails every cast and ends at the empty songs text.
QString entitySummary(const MediaEntity* entity)
{
    std::optional<QString> title;
    if (auto song = dynamic_cast<const Song*>(entity))
        title = song->title();
    else if (auto album = dynamic_cast<const Album*>(entity))
        title = album->title();
    else if (dynamic_cast<const Artist*>(entity) || dynamic_cast<const Playlist*>(entity))
        title = entity->name();
    // An empty title is not quoted. A song without one reads as one song, and a collection without
    // one gives the number of its songs.
    if (title && !title->isEmpty())
        return quoted(*title);
    if (dynamic_cast<const Song*>(entity))
        return songsString(1);
    if (auto collection = dynamic_cast<const SongCollection*>(entity))
        return songsString(static_cast<long long>(collection->songs().size()));
    return songsString(0);
}

QString durationString(double seconds, bool negative)
{
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (!std::isfinite(seconds))
        return QStringLiteral("--:--");
    // The top value is 359,999,999 seconds, shown as 99999:59:59. Clamping comes before the cast
    // because converting a double that does not fit in a long long is undefined.
    constexpr double largest = 99999.0 * 3600.0 + 3599.0;
    const double clamped = std::clamp(seconds, 0.0, largest);
    // Fractions are cut, not rounded: 3725.9 becomes 3725, which gives 1 hour, 2 minutes and 5
    // seconds, shown as "1:02:05". Below an hour the minutes are not padded, so 65 gives "1:05".
    const auto whole = static_cast<long long>(clamped);
    const long long hours = whole / 3600;
    const long long secs = whole % 60;
    if (hours == 0)
        return QStringLiteral("%1%2:%3").arg(sign).arg(whole / 60).arg(secs, 2, 10, QLatin1Char('0'));
    const long long minutes = (whole % 3600) / 60;
    return QStringLiteral("%1%2:%3:%4")
        .arg(sign)
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

QString fileSizeString(double bytes)
{
    if (!std::isfinite(bytes) || bytes < 0.0)
        return QStringLiteral("-- MB");
    // The units are binary, so 1,572,864 bytes give "1.5 MB" where the decimal separator is a
    // point.
    const float megabytes = static_cast<float>(bytes) / 1024.0f / 1024.0f;
    const float gigabytes = megabytes / 1024.0f;
    const QLocale locale;
    auto format = [&](float value) {
        QString text = locale.toString(static_cast<double>(value), 'f', 2);
        // At most two fraction digits: drop trailing zeros and a bare separator.
        const QString point = locale.decimalPoint();
        // Zeros are cut only when there is a separator, since otherwise a whole number such as 10
        // would lose its last digit. "5.00" shrinks to "5." and then to "5".
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(point))
                text.chop(point.size());
        }
        return text;
    };
    // Exactly 1 GiB is not above the limit and stays in megabytes, as 1024 with the locale's
    // grouping.
    if (gigabytes > 1.0f)
        return format(gigabytes) + QStringLiteral(" GB");
    return format(megabytes) + QStringLiteral(" MB");
}

} // namespace Tolva::DisplayUtilities
