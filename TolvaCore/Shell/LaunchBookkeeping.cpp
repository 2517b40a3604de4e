/*
 * Updates the launch records in the settings and fills in values that earlier launches have not
 * written. The stored launch count decides whether this is a first launch, and separate flags keep
 * one-time values from being written again over later changes. In run, old counters and dates are
 * read before they are overwritten, so the order of its steps matters.
 */
#include "TolvaCore/Shell/LaunchBookkeeping.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Defaults/InitialDefaults.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsStore.h"

#include <QUuid>

namespace Tolva::LaunchBookkeeping {

namespace {

using VeskKitCore::Defaults;
using Key = Defaults::Key;

Key key(const char* raw)
{
    return Key(QString::fromLatin1(raw));
}

// Values on the first launch that the common first-launch table leaves out, written after it.
void writeFirstLaunchExtras()
{
    Defaults::setBool(true, key("enableLiquidGlass"));
    Defaults::setBool(true, key("rememberLastPlaybackTime"));
    Defaults::setInteger(10, key("randomSongsDeletedCount"));
}

void writeHelloDefaultsIfNeeded()
{
    // The flag is stored after the two values, so a run cut short between them writes them again
    // next time.
    if (Defaults::boolFor(key("didSetHelloDefaults")))
        return;
    Defaults::setBool(true, key("helloEnabled"));
    Defaults::setBool(false, key("startOnHello"));
    Defaults::setBool(true, key("didSetHelloDefaults"));
}

void applyFirstLaunchDefaults(const QColor& tint)
{
    // Checked besides the launch count: settings that carry this flag keep their values even when
    // the count reads zero.
    if (!Defaults::boolFor(DefaultsKey::didSetInitialDefaults())) {
        writeFirstLaunchExtras();
        InitialDefaults::writeFirstLaunchValues(tint);
    }
    writeHelloDefaultsIfNeeded();
}

} // namespace

QString versionCounterKey(const QString& shortVersion)
{
    return QStringLiteral("launchCount") + shortVersion;
}

void run(const LaunchBookkeepingInputs& inputs)
{
    const qint64 launchCount = Defaults::integerFor(DefaultsKey::launchCount());
    if (launchCount == 0) {
        applyFirstLaunchDefaults(inputs.defaultTint);
        Defaults::setDate(inputs.launchInstant, DefaultsKey::firstLaunchDate());
    }
    // The stored count includes the present launch: the third launch reads 2 and writes 3.
    Defaults::setInteger(launchCount + 1, DefaultsKey::launchCount());
    // Must come before the current date is replaced, or both would hold this launch. With no
    // current date stored, the previous date is left alone.
    if (const auto current = Defaults::dateFor(DefaultsKey::currentLaunchDate()))
        Defaults::setDate(*current, DefaultsKey::previousLaunchDate());
    Defaults::setDate(inputs.launchInstant, DefaultsKey::currentLaunchDate());

    const Key versionCounter(versionCounterKey(inputs.shortVersion));
    const qint64 versionLaunches = Defaults::integerFor(versionCounter);
    // The counter is read before it is raised, so zero means the first launch of this version. An
    // install with 40 launches behind it gets the value once on reaching "6.0"; later launches
    // leave the setting as the user has it.
    if (inputs.shortVersion == QLatin1String("6.0") && versionLaunches == 0)
        Defaults::setBool(true, key("enableLiquidGlass"));
    // Stands outside the first-launch branch so that installs launched before also receive these
    // values. After a first launch the flag makes it do nothing.
    writeHelloDefaultsIfNeeded();
    Defaults::setInteger(versionLaunches + 1, versionCounter);

    // Generated once and then kept across launches. Text from makeIdentifier is stored as given;
    // only the built-in UUID is put in upper case.
    if (!Defaults::boolFor(key("didGenerateSharingIdentifier"))) {
        const QString identifier = inputs.makeIdentifier ? inputs.makeIdentifier()
                                                         : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        Defaults::setString(identifier, key("sharingIdentifier"));
        Defaults::setBool(true, key("didGenerateSharingIdentifier"));
    }

    if (inputs.isDesktop) {
        const Key peerName = key("Peer Name");
        const auto name = Defaults::stringFor(peerName);
        if (name && *name == inputs.deviceModelName)
            Defaults::setString(std::nullopt, peerName);
    }

    InitialDefaults::writeInitialUtilityLists();
}

bool syncLikesAndSettings()
{
    const Key sync = key("syncLikesAndSettings");
    // boolFor alone cannot tell an absent value from a stored false, so presence is asked first:
    // absent gives true, a stored false gives false.
    return Defaults::hasValue(sync) ? Defaults::boolFor(sync) : true;
}

} // namespace Tolva::LaunchBookkeeping
