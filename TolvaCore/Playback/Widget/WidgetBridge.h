#pragma once

#include "TolvaCore/Playback/Widget/WidgetRecords.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QObject>

#include <memory>

class QTimer;

namespace Tolva {

class HybridPlayer;

// The application's side of the now-playing widget: writes "NowPlayingInfo" when what it shows
// changed, keeps "AppHeartbeat" fresh every 30 s, and runs the commands the widget queued under
// "WidgetCommandQueue" when the widget's D-Bus signal "widgetAction" arrives (interface
// "org.tolva.Widget", path "/org/tolva/Widget"). Main thread.
class WidgetBridge : public QObject {
    Q_OBJECT
public:
    explicit WidgetBridge(std::weak_ptr<HybridPlayer> player);
    ~WidgetBridge() override;

    // Writes the record unless the song and the playing flag are what was written last.
    void update(const SongPtr& song, bool isPlaying);
    // Fresh commands, oldest first; the stored queue is emptied whatever it held.
    std::vector<WidgetCommand> dequeueAll();
    bool hasPendingCommands() const;
    void beat();

public slots:
    // Answers the widget's signal; the number of commands run.
    int executePendingCommands();

private:
    std::optional<QByteArray> storedQueue() const;

    std::weak_ptr<HybridPlayer> player_;
    QTimer* heartbeat_ = nullptr;
    bool hasWritten_ = false;
    SongPtr lastSong_;
    bool lastIsPlaying_ = false;
};

} // namespace Tolva
