/*
 * Supplies names, version levels and fixed lists that hold for the whole run. The name, version
 * and build are kept in function-local statics, so the application's metadata must be set before
 * the first call; later changes go unseen. appMajorVersion() derives its level from that cached
 * version through majorVersionOf(). The icon choice is the exception: it is looked up in the
 * settings on every call.
 */
#include "TolvaCore/Shell/ApplicationConstants.h"

#include <QChar>
#include <QCoreApplication>
#include <QStringList>

#include <limits>

namespace Tolva::ApplicationConstants {

namespace {

QString orFallback(const QString& value, const char* fallback)
{
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// The leading run of number characters of a piece, as a decimal integer; 0 when empty, not ASCII
// digits, or too large.
qint64 leadingNumber(const QString& piece)
{
    // "12b3" gives 12 and "b12" gives 0. isNumber() also accepts characters such as "½", which
    // toLongLong() then refuses, and that gives 0 as well.
    qsizetype length = 0;
    while (length < piece.size() && piece.at(length).isNumber())
        ++length;
    if (length == 0)
        return 0;
    bool ok = false;
    const qint64 value = piece.left(length).toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

const QString& appName()
{
    static const QString name = orFallback(QCoreApplication::applicationName(), "Tolva");
    return name;
}

const QString& appShortVersion()
{
    static const QString version = orFallback(QCoreApplication::applicationVersion(), "0.0");
    return version;
}

const QString& appBuildNumber()
{
#ifdef TOLVA_BUILD_NUMBER
    // The macro has to be a quoted string, since QStringLiteral takes only a literal; an empty one
    // gives "0".
    static const QString build = orFallback(QStringLiteral(TOLVA_BUILD_NUMBER), "0");
#else
    static const QString build = QStringLiteral("0");
#endif
    return build;
}

std::optional<BuildType> buildTypeFromRaw(const QString& raw)
{
    // Compares against rawValue(), so each spelling stands in one place. A new build type must be
    // added to this list as well, or its text is not recognised.
    for (BuildType type : {BuildType::debug, BuildType::alpha, BuildType::production})
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString rawValue(BuildType type)
{
    switch (type) {
    case BuildType::debug: return QStringLiteral("debug");
    case BuildType::alpha: return QStringLiteral("alpha");
    case BuildType::production: return QStringLiteral("production");
    }
    // Reached only by a value outside the enumeration, for instance one cast from an integer.
    return QStringLiteral("production");
}

BuildType currentBuildType()
{
    return BuildType::production;
}

int majorVersionOf(const QString& shortVersion)
{
    // Empty pieces are skipped, so ".7.1" reads as 7 and 1; a text of dots alone leaves no piece
    // and gets the lowest level.
    const QStringList pieces = shortVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 2;
    const qint64 major = leadingNumber(pieces.at(0));
    // Tested before the number of pieces, so that a bare "8" gives 5 just as "8.0" does.
    if (major > 7)
        return 5;
    if (pieces.size() == 1)
        return major == 7 ? 4 : 2;
    // Pieces are compared as whole numbers, not as a decimal fraction: "6.10" has minor 10 and
    // gives 3, while "6.2.9" has minor 2 and gives 2. Third and later pieces are ignored.
    const qint64 minor = leadingNumber(pieces.at(1));
    if (major == 7)
        return minor > 0 ? 5 : 4;
    if (major == 6)
        return minor > 2 ? 3 : 2;
    return 2;
}

int appMajorVersion()
{
    // Without version metadata the fallback "0.0" comes in here and gives level 2.
    return majorVersionOf(appShortVersion());
}

const std::vector<VeskKitCore::Defaults::Key>& syncedDefaultsKeys()
{
    // Each string must match the key its setting is stored under, letter for letter, as the mixed
    // styles show. Of the scrobbling settings only the user name is listed; the API key, secret
    // and addresses are not.
    static const std::vector<VeskKitCore::Defaults::Key> keys = [] {
        std::vector<VeskKitCore::Defaults::Key> list;
        for (const char* raw :
             {"Tint color", "Tint color preference", "enableLiquidGlass", "Follows system theme", "Dark mode",
              "preferredLightTheme", "preferredDarkTheme", "Library section order", "utilityListRecentPlayed",
              "utilityListRecentAdded", "utilityListMostSkipped", "utilityListInTolvaFolder", "utilityListInAMAL",
              "utilityListMissingMetadata", "utilityListMissingAlbumArtist", "utilityListMissingAlbum",
              "utilityListDuplicates", "utilityListCompilation", "utilityListLossless", "utilityListNotLossless",
              "Album sorting in library", "Album sorting in artist", "coverFlowAlwaysShowLabel", "Sticky repeat",
              "Play albums on repeat", "Allows Repeat One", "rememberLastPlaybackTime", "IsSoundCheckEnabled",
              "compactPlayerLikeButton", "playerScrubberIsAbsolute", "compactPlayerGravity", "backdropMode",
              "helloEnabled", "startOnHello", "helloIconSymbol", "helloMostPlayedCategory", "helloAlbumsCategory",
              "Enable Multipeer", "hideEmptyFolders", "last.fm-username", "visualizerEnabled"})
            list.push_back(VeskKitCore::Defaults::Key(QString::fromLatin1(raw)));
        return list;
    }();
    return keys;
}

const std::vector<HelloIconOption>& helloIconOptions()
{
    // The first entry doubles as the default of currentHelloIcon(), so moving another one to the
    // front changes what users without a stored choice see.
    static const std::vector<HelloIconOption> options = {
        {QStringLiteral("hand.wave.fill"), QStringLiteral("Wave")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("Raised")},
        {QStringLiteral("sparkles"), QStringLiteral("Sparkles")},
        {QStringLiteral("star.fill"), QStringLiteral("Star")},
        {QStringLiteral("heart.fill"), QStringLiteral("Heart")},
        {QStringLiteral("house.fill"), QStringLiteral("Home")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("Sun")},
        {QStringLiteral("moon.fill"), QStringLiteral("Moon")},
        {QStringLiteral("leaf.fill"), QStringLiteral("Leaf")},
        {QStringLiteral("flame.fill"), QStringLiteral("Flame")},
    };
    return options;
}

HelloIconOption currentHelloIcon()
{
    const auto stored = VeskKitCore::Defaults::stringFor(VeskKitCore::Defaults::Key(QStringLiteral("helloIconSymbol")));
    // A stored symbol that is no longer offered is treated like none, so removing an option needs
    // no clean-up of the settings.
    if (stored)
        for (const HelloIconOption& option : helloIconOptions())
            if (option.symbol == *stored)
                return option;
    return helloIconOptions().front();
}

} // namespace Tolva::ApplicationConstants
