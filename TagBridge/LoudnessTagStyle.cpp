/*
 * Moves ReplayGain texts to the form the open file needs, in two steps around the writing of the
 * property map. The first rewrites the caller's dictionary and removal list in place: for an Opus
 * file the gain becomes an R128 number, for an MP4 file gain and peak are taken out and returned
 * as atoms. The second puts those atoms into the MP4 tag, after the property map has been set and
 * before the file is saved.
 */
#include "TagBridge/LoudnessTagStyle.h"

#include <mp4file.h>
#include <mp4tag.h>
#include <opusfile.h>

#include <algorithm>
#include <cmath>

namespace Tolva::LoudnessTagStyle {

namespace {
const QString trackGain = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
const QString trackPeak = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
const QString opusGain = QStringLiteral("R128_TRACK_GAIN");
const QStringList replayGainNames{trackGain, trackPeak};

// ReplayGain 2.0 is relative to −18 LUFS, Opus to −23: 5 dB apart.
constexpr double r128BelowReplayGain = 5.0;

std::optional<double> decibels(const QVariant& value)
{
    QString text = value.toString().trimmed();
    if (text.endsWith(QLatin1String("db"), Qt::CaseInsensitive))
        text.chop(2);
    // "-3.20 dB" has lost its last two letters by now; trimming the blank left behind gives -3.2.
    // "nan" or "inf" may parse but is refused as not finite.
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

TagLib::String atomName(const QString& name)
{
    return TagLib::String(("----:com.apple.iTunes:" + name.toLower()).toStdString(), TagLib::String::UTF8);
}
} // namespace

int r128FromReplayGain(double replayGainDb)
{
    // A gain of -3.20 gives (-3.2 - 5) * 256 = -2099.2, rounded to -2099. Clamping comes before
    // the cast because a double outside the range of int has no defined conversion.
    const double q78 = std::round((replayGainDb - r128BelowReplayGain) * 256.0);
    return static_cast<int>(std::clamp(q78, -32768.0, 32767.0));
}

std::optional<Mp4Atoms> adapt(TagLib::File* file, QVariantMap& dictionary, QStringList& removals)
{
    // The gain decides alone: a peak set or removed without it leaves dictionary and removals as
    // they are.
    const bool touched = dictionary.contains(trackGain) || removals.contains(trackGain);
    if (dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
        if (!touched)
            return std::nullopt;
        if (dictionary.contains(trackGain)) {
            // take() also drops the ReplayGain text. A gain that cannot be read clears the R128
            // value instead of leaving an old one.
            const std::optional<double> gain = decibels(dictionary.take(trackGain));
            if (gain)
                dictionary.insert(opusGain, QString::number(r128FromReplayGain(*gain)));
            else
                removals.append(opusGain);
        }
        dictionary.remove(trackPeak);
        if (removals.contains(trackGain))
            removals.append(opusGain);
        // An Opus reader applies R128 alone; a ReplayGain text beside it would be applied twice.
        for (const QString& name : replayGainNames)
            if (!removals.contains(name))
                removals.append(name);
        return std::nullopt;
    }
    if (!touched || !dynamic_cast<TagLib::MP4::File*>(file))
        return std::nullopt;
    Mp4Atoms atoms;
    for (const QString& name : replayGainNames) {
        if (dictionary.contains(name))
            atoms.set.insert(name, dictionary.take(name));
        if (removals.removeAll(name) > 0)
            atoms.removed.append(name);
    }
    return atoms;
}

void applyMp4(TagLib::File* file, const Mp4Atoms& atoms)
{
    auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file);
    if (!mp4 || !mp4->tag())
        return;
    TagLib::MP4::Tag* tag = mp4->tag();
    // Other writers' spellings of the same atom go, so a reader finds one value.
    const auto removeAnyCase = [tag](const QString& name) {
        // Names are collected first, since removing an item while walking the map would invalidate
        // the iterator.
        std::vector<TagLib::String> found;
        const QString wanted = QStringLiteral("----:com.apple.iTunes:") + name;
        for (const auto& [atom, item] : tag->itemMap())
            if (QString::fromStdString(atom.to8Bit(true)).compare(wanted, Qt::CaseInsensitive) == 0)
                found.push_back(atom);
        for (const TagLib::String& atom : found)
            tag->removeItem(atom);
    };
    // Removals go first, so a name in both sets keeps its new value.
    for (const QString& name : atoms.removed)
        removeAnyCase(name);
    for (auto entry = atoms.set.cbegin(); entry != atoms.set.cend(); ++entry) {
        removeAnyCase(entry.key());
        const QString value = entry.value().toString();
        if (!value.isEmpty())
            tag->setItem(atomName(entry.key()),
                         TagLib::MP4::Item(TagLib::StringList(TagLib::String(value.toStdString(), TagLib::String::UTF8))));
    }
}

} // namespace Tolva::LoudnessTagStyle
