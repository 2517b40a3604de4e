#pragma once

#include "Tolva/Window/SongRows.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QKeyEvent;
class QLineEdit;
class QTableView;

namespace Tolva {

class Library;
class SongsModel;

// The Songs section: the library's songs in a table, with a search field that narrows them. Songs are
// read and searches run off the GUI thread; only the newest load's and the newest query's rows are
// shown. Its state lives on the GUI thread; the workers see only copies and the shared search counter.
class SongsPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const SongList& songs, std::size_t start)> play;
        std::function<void(const QString& command)> perform; // a menu command by name
        std::function<void(const SongList& songs)> selectSongs; // the rows selected, as they change
        // Runs work on a worker; tests may run it when they choose.
        std::function<void(std::function<void()>)> inBackground;
    };
    // A query is searched once it stays unchanged this long.
    static constexpr double searchDelay = 0.2;

    SongsPane(std::weak_ptr<Library> library, Actions actions, QWidget* parent = nullptr);
    ~SongsPane() override;

    // Reads the songs again (the library changed).
    void reload();
    // The single entry for queries: the empty one shows every song at once, others after the delay.
    void search(const QString& query);
    // Puts the keyboard in the search field, its text selected.
    void focusSearch();

    QTableView* table() const { return table_; }
    QLineEdit* searchField() const { return searchField_; }
    SongsModel* model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playRow(int row);
    void reportSelection();
    // Return plays the first result, Escape clears the query, Down moves into the list.
    bool searchFieldKey(QKeyEvent* key);
    void runSearch(std::uint64_t token);
    void apply(const SongRowList& rows);

    std::weak_ptr<Library> library_;
    Actions actions_;
    SongsModel* model_;
    QTableView* table_;
    QLineEdit* searchField_;
    SongRowList all_;
    QString query_;
    std::uint64_t loadToken_ = 0;
    // Written on the GUI thread, read by workers to give up on a stale search early.
    std::shared_ptr<std::atomic<std::uint64_t>> searchToken_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    VeskKitCore::NotificationObservation libraryObservation_;
};

} // namespace Tolva
