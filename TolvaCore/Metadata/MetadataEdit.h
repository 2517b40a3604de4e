#pragma once

#include "TolvaCore/Metadata/MetadataFields.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace Tolva {

// A number pair resolved against a song's current values: "3/12", "3", "/12", with the multiple-values
// marker on the number side keeping the song's own number.
struct NumberPair {
    qint64 number;
    qint64 count;
    QString text;
};
NumberPair resolveNumberPair(const std::optional<QString>& value, qint64 currentNumber, qint64 currentCount);

// A gain as the editor sends it ("-6,5 dB"): none when it does not read as a finite number.
std::optional<float> editedGain(const std::optional<QString>& value);

// What a song's own numbers are before an edit (each may be the no-number value).
struct SongNumbers {
    qint64 trackNumber;
    qint64 trackCount;
    qint64 discNumber;
    qint64 discCount;
};

// What a list of edited items asks of one song: the tags to set and remove in its file, and the song's
// new values. Fields the items do not name stay absent here (unchanged).
struct MetadataEdit {
    QVariantMap tags;
    QStringList removals;
    // Raw values of the edited keys the sync stamps record (title … isPartOfCompilation).
    QStringList stampedKeys;

    std::optional<std::optional<QString>> title, artistName, albumArtistName, albumTitle, genre, composer, lyrics;
    std::optional<std::optional<qint64>> yearReleased;
    std::optional<std::pair<qint64, qint64>> track, disc;
    std::optional<bool> partOfCompilation;
    std::optional<std::optional<float>> normalizationGainDb;
    // The picture the file gets: absent leaves it, present without bytes removes it.
    std::optional<std::optional<QByteArray>> artwork;

    // Nothing for the file to take.
    bool writesNothing() const { return tags.isEmpty() && removals.isEmpty() && !artwork; }
};

// Builds the edit. An item holding the multiple-values marker as a whole (songs that differ) changes
// nothing, so an editor that sends such fields back cannot wipe them.
MetadataEdit makeMetadataEdit(const std::vector<Metadata::Item>& items, const SongNumbers& current);

// Only the tag dictionary, as for a file without a song.
QVariantMap tagDictionary(const std::vector<Metadata::Item>& items);

} // namespace Tolva
