/*
 * Derives the names and the order that the watch link relies on, from song ids alone.
 * wireFilename() joins a hash of the id to an extension chosen through extensionOf() and
 * isConverted(), and isWireAudioName() tests a name for that general shape. revision() hashes a
 * whole id list in the order it is given, so sortPlain() has to come first if equal sets of ids
 * are to give equal revisions.
 */
#include "TolvaKernel/Watch/WatchWireNames.h"

#include "TolvaKernel/Sync/StableHash.h"

#include <algorithm>
#include <array>

namespace Tolva::WatchWireNames {

namespace {

// Only the part after the last slash counts, so a dot in a folder name is ignored: "a.b/song" has
// no extension, and "a.b/song.FLAC" gives "FLAC" with its case kept. A name ending in a dot gives
// an empty text too.
QString extensionOf(const QString& songID)
{
    const QString last = songID.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1);
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

bool isConverted(const QString& songID)
{
    static const std::array<QString, 6> converted = {
        QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("wave"),
        QStringLiteral("aif"),  QStringLiteral("aiff"), QStringLiteral("alac"),
    };
    const QString extension = extensionOf(songID).toLower();
    return std::find(converted.begin(), converted.end(), extension) != converted.end();
}

QString wireFilename(const QString& songID)
{
    // The case is kept for the name, though isConverted() ignores it: "x.MP3" travels as ".MP3",
    // while "x.FLAC" becomes ".m4a". The hash covers the whole id, folders and extension included.
    const QString extension = extensionOf(songID);
    const QString wireExtension = isConverted(songID) ? QStringLiteral("m4a")
                                  : extension.isEmpty() ? QStringLiteral("dat")
                                                        : extension;
    return StableHash::hash({songID}) + QLatin1Char('.') + wireExtension;
}

QString revision(const std::vector<QString>& sortedIDs)
{
    QList<std::optional<QString>> components;
    components.reserve(qsizetype(sortedIDs.size()));
    for (const QString& id : sortedIDs)
        components.append(id);
    return StableHash::hash(components);
}

bool plainLess(const QString& a, const QString& b)
{
    // UTF-16 units compare in code point order once surrogates (D800-DFFF) are moved above the rest of
    // the basic plane, so no text needs converting.
    const auto key = [](char16_t unit) {
        // The two ranges change places: E000-FFFF moves down to D800-F7FF and the surrogates move
        // up to F800-FFFF. U+FF5E becomes F75E and the lead surrogate D83D becomes F83D, so
        // U+1F600 sorts after U+FF5E, although its first unit is the smaller one.
        return unit >= 0xE000 ? char16_t(unit - 0x800) : unit >= 0xD800 ? char16_t(unit + 0x2000) : unit;
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t left = a[i].unicode();
        const char16_t right = b[i].unicode();
        if (left != right)
            return key(left) < key(right);
    }
    // When one text begins the other, the shorter comes first. Equal texts answer false, as
    // std::sort requires of its comparison.
    return a.size() < b.size();
}

void sortPlain(std::vector<QString>& ids)
{
    std::sort(ids.begin(), ids.end(), plainLess);
}

bool isWireAudioName(const QString& name)
{
    // Eighteen is sixteen digits, the dot and at least one character of extension. The length test
    // must come first, since it keeps name[16] within the text.
    if (name.size() < 18 || name[16] != QLatin1Char('.'))
        return false;
    for (qsizetype i = 0; i < 16; ++i) {
        if (!isHexDigit(name[i]))
            return false;
    }
    for (qsizetype i = 17; i < name.size(); ++i) {
        if (!isAsciiAlphanumeric(name[i]))
            return false;
    }
    return true;
}

QString deltaFilename(const QString& revision)
{
    return QStringLiteral("delta-") + revision + QStringLiteral(".gz");
}

} // namespace Tolva::WatchWireNames
