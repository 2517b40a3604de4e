/*
 * Holds the queue as sections of songs, flattens it into table rows of headers and songs, and
 * passes user commands on to the handlers. update replaces everything at once and then emits
 * sectionsChanged. The rows point into the stored sections, so row and song pointers taken earlier
 * are invalid after an update.
 */
#include "TolvaAppKitBridge/UpNextModel.h"

#include "TolvaAppKitBridge/BridgeValues.h"

#include <algorithm>

namespace TolvaBridge {

namespace {

UpNextModel::SongItem parseSong(const QVariantMap& map)
{
    UpNextModel::SongItem song;
    song.title = stringAt(map, QStringLiteral("title")).value_or(QString());
    song.subtitle = stringAt(map, QStringLiteral("subtitle")).value_or(QString());
    song.identifier = stringAt(map, QStringLiteral("identifier")).value_or(QString());
    song.queueIndex = integerOf(map.value(QStringLiteral("queueIndex"))).value_or(UpNextModel::notFound);
    const QVariant artwork = map.value(QStringLiteral("artworkData"));
    // Only a real byte array is taken, since toByteArray would also turn text or numbers into
    // bytes.
    if (artwork.typeId() == QMetaType::QByteArray)
        song.artworkData = artwork.toByteArray();
    return song;
}

} // namespace

void UpNextModel::update(const QVariantList& payload)
{
    std::vector<Section> sections;
    sections.reserve(std::size_t(payload.size()));
    for (const QVariant& element : payload) {
        const QVariantMap map = element.toMap();
        Section section;
        section.title = stringAt(map, QStringLiteral("title")).value_or(QString());
        section.iconName = stringAt(map, QStringLiteral("iconName"));
        if (const auto songs = mapsOf(map.value(QStringLiteral("songs")))) {
            section.songs.reserve(std::size_t(songs->size()));
            for (const QVariantMap& song : *songs)
                section.songs.push_back(parseSong(song));
        }
        // A section is kept even without songs, so that its index matches its place in the
        // payload.
        sections.push_back(std::move(section));
    }
    sections_ = std::move(sections);
    isEmpty_ = std::all_of(sections_.begin(), sections_.end(), [](const Section& section) { return section.songs.empty(); });
    // Built only after sections_ has its final contents, because the rows keep pointers to its
    // elements. Sections with 2, 0 and 1 songs give five rows: a header and two songs with index
    // 0, then a header and one song with index 2.
    rows_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& section = sections_[i];
        if (section.songs.empty())
            continue;
        rows_.push_back({&section, nullptr, int(i)});
        for (const SongItem& song : section.songs)
            rows_.push_back({nullptr, &song, int(i)});
    }
    emit sectionsChanged();
}

const UpNextModel::SongItem* UpNextModel::songAt(qint64 row) const
{
    // Out-of-range rows give null just as headers do, so callers may ask for row + 1 without a
    // check of their own.
    if (row < 0 || row >= qint64(rows_.size()))
        return nullptr;
    return rows_[std::size_t(row)].song;
}

void UpNextModel::play(qint64 queueIndex) const
{
    if (playHandler && queueIndex != notFound)
        playHandler->run(queueIndex);
}

void UpNextModel::remove(std::vector<qint64> queueIndices) const
{
    queueIndices.erase(std::remove(queueIndices.begin(), queueIndices.end(), notFound), queueIndices.end());
    // Highest first, so that removing one by one does not shift the positions still to come: 3, 7,
    // 3 becomes 7, 3, and taking out 7 leaves 3 in place. Sorting also puts duplicates side by
    // side, which unique needs.
    std::sort(queueIndices.begin(), queueIndices.end(), std::greater<>());
    queueIndices.erase(std::unique(queueIndices.begin(), queueIndices.end()), queueIndices.end());
    if (queueIndices.empty())
        return;
    // One call for the whole list is preferred; single removals are used only without that
    // handler.
    if (removeManyHandler) {
        QVariantList positions;
        for (qint64 index : queueIndices)
            positions.append(index);
        removeManyHandler->run(positions);
        return;
    }
    if (removeHandler)
        for (qint64 index : queueIndices)
            removeHandler->run(index);
}

void UpNextModel::clear() const
{
    if (clearHandler)
        clearHandler->run();
}

} // namespace TolvaBridge
