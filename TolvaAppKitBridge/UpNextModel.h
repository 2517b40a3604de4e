#pragma once

#include "Tolva/Plugin/BridgeCallables.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <limits>
#include <optional>
#include <vector>

namespace TolvaBridge {

// The plug-in's one copy of the up-next list: typed sections and the flat rows the panel shows. Every
// edit leaves as queue positions through a handler; the program answers with a fresh list. Main thread.
class UpNextModel : public QObject {
    Q_OBJECT

public:
    // A song without a usable position carries this marker; no handler is ever called with it.
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();

    struct SongItem {
        QString title;
        QString subtitle;
        QString identifier;
        qint64 queueIndex = notFound;
        std::optional<QByteArray> artworkData;
    };
    struct Section {
        QString title;
        std::optional<QString> iconName;
        std::vector<SongItem> songs;
    };
    struct Row {
        const Section* header = nullptr; // a header row, else a song row
        const SongItem* song = nullptr;
        int sectionIndex = -1;
        bool isHeader() const { return header != nullptr; }
    };

    void update(const QVariantList& payload);
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Row>& rows() const { return rows_; }
    bool isEmpty() const { return isEmpty_; }
    // The song of a row, or none for a header or a row outside the list.
    const SongItem* songAt(qint64 row) const;

    std::optional<QByteArray> placeholderArtworkData;
    std::optional<Tolva::BridgeMoveHandler> moveHandler;
    std::optional<Tolva::BridgeMoveManyHandler> moveMultipleHandler;
    std::optional<Tolva::BridgeIndexHandler> removeHandler;
    std::optional<Tolva::BridgeIndicesHandler> removeManyHandler;
    std::optional<Tolva::BridgeIndexHandler> playHandler;
    std::optional<Tolva::BridgeAction> clearHandler;

    // What the panel's actions call; a marker position is dropped, never passed on.
    void play(qint64 queueIndex) const;
    // One batch when the program takes one, else one call per song, the largest position first.
    void remove(std::vector<qint64> queueIndices) const;
    void clear() const;

signals:
    void sectionsChanged();

private:
    std::vector<Section> sections_;
    std::vector<Row> rows_;
    bool isEmpty_ = true;
};

} // namespace TolvaBridge
