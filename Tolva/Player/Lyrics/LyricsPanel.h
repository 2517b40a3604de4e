#pragma once

#include "Tolva/Player/Lyrics/LyricsRules.h"
#include "Tolva/Player/Lyrics/LyricsView.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace Tolva {

// The lyrics of the current song: synced when it has timed lyrics, else plain, else an empty state
// that offers a web search and a paste. Editing shows the text the song gives and, when done, stores
// only a changed text as plain lyrics. GUI thread only.
class LyricsPanel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { synced, plain, empty, editing };
    using Saver = std::function<void(const SongPtr& song, const QString& plainLyrics)>;
    using Opener = std::function<void(const QUrl& url)>;
    // Looks the song's lyrics up (off the GUI thread) and stores what it found; tells found or not.
    using Fetcher = std::function<void(const SongPtr& song, std::function<void(bool found)> done)>;

    explicit LyricsPanel(QWidget* parent = nullptr);

    void setSaver(Saver saver) { saver_ = std::move(saver); }
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    void setFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }
    std::function<void(double)> onSeekRequested;

    void setSong(const SongPtr& song);
    const SongPtr& song() const { return song_; }
    void reload();
    void updateTime(double seconds);
    Mode mode() const { return mode_; }
    TimedLyricsModel* timedModel() const { return model_; }
    QPlainTextEdit* textView() const { return text_; }
    QPushButton* editButton() const { return edit_; }

    void beginEditing();
    void endEditing();
    // Pastes the clipboard's text as the song's lyrics; false (and a note shown) when refused.
    bool paste(const QString& text);
    void searchTheWeb();
    // Looks the lyrics up; when none are found, offers a web search the user may open.
    void findLyrics();
    QPushButton* webSearchButton() const { return webSearch_; }
    QString noteText() const;

private:
    void showMode(Mode mode);

    SongPtr song_;
    Mode mode_ = Mode::empty;
    QString shownAtEditStart_;
    Saver saver_;
    Opener opener_;
    Fetcher fetcher_;
    QPointer<TimedLyricsModel> model_;
    QStackedLayout* stack_;
    LyricsView* synced_;
    QPlainTextEdit* text_;
    QWidget* empty_;
    QLabel* note_;
    QPushButton* edit_;
    QPushButton* webSearch_;
};

} // namespace Tolva
