// Tag texts read as numbers and gains: nothing that is not finite gets through, gains stay within
// −24…+12 dB, and a number that reads writes back the same. A genre written into an ID3v2 tag reads
// back as the text it was.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Metadata/MetadataEdit.h"
#include "TolvaCore/Metadata/TagValues.h"
#include "TagBridge/Id3v2Genre.h"

#include <cmath>

using namespace Tolva;

namespace {

void checkGain(const std::optional<float>& gain)
{
    if (gain)
        FUZZ_CHECK(std::isfinite(*gain) && *gain >= TagValues::lowestGainDb && *gain <= TagValues::highestGainDb);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = FuzzInput::text(data, size);

    if (const auto number = TagValues::integer(text)) {
        const QString written = QString::number(*number);
        FUZZ_CHECK(TagValues::integer(written) == number);
    }
    if (const auto value = TagValues::float32(text))
        FUZZ_CHECK(std::isfinite(*value));
    if (const auto value = TagValues::float64(text))
        FUZZ_CHECK(std::isfinite(*value));

    const TagValues::NumberAndTotal pair = TagValues::numberAndTotal(text);
    FUZZ_CHECK(pair.number == TagValues::noNumber || TagValues::integer(QString::number(pair.number)).has_value());

    checkGain(TagValues::soundCheckGain(text));
    checkGain(editedGain(text));
    // The text as each gain tag, and split in two as track gain and track peak.
    const qsizetype half = text.size() / 2;
    for (const QVariantMap& tags : {QVariantMap{{"REPLAYGAIN_TRACK_GAIN", text}},
                                    QVariantMap{{"REPLAYGAIN_ALBUM_GAIN", text}},
                                    QVariantMap{{"REPLAYGAIN_TRACK_GAIN", text.left(half)},
                                                {"REPLAYGAIN_TRACK_PEAK", text.mid(half)}}}) {
        const TagValues::ReplayGain gain = TagValues::replayGain(tags);
        FUZZ_CHECK(gain.present);
        checkGain(gain.gainDb);
    }

    if (!text.isEmpty()) {
        const TagLib::String genre(text.toStdString(), TagLib::String::UTF8);
        FUZZ_CHECK(Id3v2Genre::resolve(TagLib::StringList(Id3v2Genre::written(genre))) == TagLib::StringList(genre));
    }

    const NumberPair resolved = resolveNumberPair(text, 3, 12);
    FUZZ_CHECK(resolved.text.isEmpty() == (resolved.number == TagValues::noNumber && resolved.count == TagValues::noNumber));
    return 0;
}
