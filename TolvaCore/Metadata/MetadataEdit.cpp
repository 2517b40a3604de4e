/*
 * Translates the editor's items into a MetadataEdit, which holds both the tags for the file and
 * the new values for the song. makeMetadataEdit() walks the items in order, first putting the
 * plain text under the field's tag and then letting the switch set the song's value. For number
 * pairs and the gain, the switch also replaces that text with a normalized one. tagDictionary()
 * does only the plain tag step and resolves nothing. All functions work on their arguments alone,
 * so the same items can be resolved again for each song.
 */
#include "TolvaCore/Metadata/MetadataEdit.h"

#include "TolvaCore/Metadata/TagValues.h"

#include "VeskKitCore/Text/StringUtilities.h"

namespace Tolva {

namespace {

using Metadata::Key;

// Resolves one side of a pair: missing, empty or unreadable text gives the no-number value, and
// the marker gives the song's own number.
qint64 resolvePart(const std::optional<QString>& part, qint64 current)
{
    if (!part || part->isEmpty())
        return TagValues::noNumber;
    if (*part == Metadata::multipleValuesMarker)
        return current;
    return TagValues::integer(*part).value_or(TagValues::noNumber);
}

QString numberText(qint64 number)
{
    return number == TagValues::noNumber ? QString() : QString::number(number);
}

bool isMarker(const std::optional<QString>& value)
{
    return value && *value == Metadata::multipleValuesMarker;
}

} // namespace

NumberPair resolveNumberPair(const std::optional<QString>& value, qint64 currentNumber, qint64 currentCount)
{
    std::optional<QString> first;
    QString rest;
    if (value && !value->isEmpty()) {
        // The marker has to be tested before the search for a slash, because it contains slashes
        // itself and would be cut apart. With the marker followed by "/12", a song at number 3
        // gets number 3 and count 12.
        if (value->startsWith(Metadata::multipleValuesMarker)) {
            first = Metadata::multipleValuesMarker;
            rest = value->mid(Metadata::multipleValuesMarker.size());
        } else if (const qsizetype slash = value->indexOf(QLatin1Char('/')); slash < 0) {
            first = *value;
        } else {
            // The slash stays on the second part: "3/12" splits into "3" and "/12", and "/12" into
            // an empty number and "/12".
            first = value->left(slash);
            rest = value->mid(slash);
        }
    }
    std::optional<QString> second;
    // A lone slash, as in "3/", names no count.
    if (rest.startsWith(QLatin1Char('/')) && rest.size() > 1)
        second = rest.mid(1);
    // The text is built from the resolved numbers, not from the input: 3 and 12 give "3/12", 3
    // alone gives "3", a count alone gives "/12", and neither gives an empty text.
    NumberPair pair{resolvePart(first, currentNumber), resolvePart(second, currentCount), {}};
    pair.text = numberText(pair.number);
    if (pair.count != TagValues::noNumber)
        pair.text += QLatin1Char('/') + QString::number(pair.count);
    return pair;
}

std::optional<float> editedGain(const std::optional<QString>& value)
{
    // "-6,5 dB" loses its unit, gets a decimal point and is then trimmed to "-6.5". The trimming
    // comes last because removing the unit leaves the space before it.
    QString text = value.value_or(QString());
    text.remove(QStringLiteral("dB"));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    const std::optional<float> gain = TagValues::float32(text);
    return gain ? TagValues::clampedGain(*gain) : std::nullopt;
}

QVariantMap tagDictionary(const std::vector<Metadata::Item>& items)
{
    QVariantMap tags;
    for (const Metadata::Item& item : items) {
        const QString tag = Metadata::tagKey(item.field.key);
        if (tag == Metadata::readOnlyTagKey || item.field.key == Key::artwork)
            continue;
        // The last item for a tag decides: a later value replaces an earlier one, and a later item
        // without a value takes it out again.
        if (item.value)
            tags.insert(tag, *item.value);
        else
            tags.remove(tag);
    }
    return tags;
}

MetadataEdit makeMetadataEdit(const std::vector<Metadata::Item>& items, const SongNumbers& current)
{
    MetadataEdit edit;
    for (const Metadata::Item& item : items) {
        const Key key = item.field.key;
        const std::optional<QString>& value = item.value;
        // Number pairs understand the marker themselves.
        if (isMarker(value) && key != Key::trackNumber && key != Key::discNumber)
            continue;
        const QString tag = Metadata::tagKey(key);
        if (tag != Metadata::readOnlyTagKey && key != Key::artwork) {
            if (value)
                edit.tags.insert(tag, *value);
            else
                edit.tags.remove(tag);
        }
        // Relies on the order of the Key enum: everything up to isPartOfCompilation is stamped,
        // the gain and the keys around it are not. Moving a key in the enum changes what gets
        // stamped.
        if (static_cast<int>(key) <= static_cast<int>(Key::isPartOfCompilation))
            edit.stampedKeys.append(Metadata::rawValue(key));
        // Assigning a value that is none still fills the outer optional. The field then counts as
        // edited with nothing in it, which differs from a field no item named.
        switch (key) {
        case Key::title: edit.title = value; break;
        case Key::artistName: edit.artistName = value; break;
        case Key::albumArtistName: edit.albumArtistName = value; break;
        case Key::albumTitle: edit.albumTitle = value; break;
        case Key::genre: edit.genre = value; break;
        case Key::composer: edit.composer = value; break;
        case Key::lyrics: edit.lyrics = value; break;
        case Key::yearReleased:
            // Only text made of digits gives the song a year. "1999-05" leaves the song without
            // one, while the file's tag still gets the text as typed.
            edit.yearReleased = value && !VeskKitCore::isBlank(*value) && VeskKitCore::isDigitsOnly(*value)
                                    ? TagValues::integer(*value)
                                    : std::nullopt;
            break;
        case Key::trackNumber: {
            const NumberPair pair = resolveNumberPair(value, current.trackNumber, current.trackCount);
            edit.track = std::pair(pair.number, pair.count);
            // Replaces the raw text inserted above, which may still hold the marker. For "3/12",
            // TRACK gets "3" and TRACKNUMBER gets "3/12".
            edit.tags.insert(QStringLiteral("TRACK"), numberText(pair.number));
            edit.tags.insert(QStringLiteral("TRACKNUMBER"), pair.text);
            break;
        }
        case Key::discNumber: {
            const NumberPair pair = resolveNumberPair(value, current.discNumber, current.discCount);
            edit.disc = std::pair(pair.number, pair.count);
            edit.tags.insert(QStringLiteral("DISCNUMBER"), pair.text);
            break;
        }
        case Key::artwork:
            if (item.artwork) {
                const std::optional<QByteArray>& image = item.artwork->image;
                // No image and an image without bytes both become a present but empty value, which
                // asks for the picture's removal.
                edit.artwork = image && !image->isEmpty() ? image : std::nullopt;
            }
            break;
        case Key::isPartOfCompilation: edit.partOfCompilation = value && *value == QLatin1String("1"); break;
        case Key::normalizationGainDb: {
            const std::optional<float> gain = editedGain(value);
            edit.normalizationGainDb = gain;
            const QString gainTag = Metadata::tagKey(key);
            // A readable gain is rewritten in one form, so "-6,5 dB" goes to the file as "-6.50
            // dB". An unreadable one takes the raw text back out and asks for the tag's removal.
            // The tag is kept out of one list when it enters the other, so that repeated items
            // cannot ask for both.
            if (gain) {
                edit.tags.insert(gainTag, QString::asprintf("%.2f dB", static_cast<double>(*gain)));
                edit.removals.removeAll(gainTag);
            } else {
                edit.tags.remove(gainTag);
                if (!edit.removals.contains(gainTag))
                    edit.removals.append(gainTag);
            }
            break;
        }
        // What is left are the read-only keys, which have no tag and change nothing on the song.
        default: break;
        }
    }
    return edit;
}

} // namespace Tolva
