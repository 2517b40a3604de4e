#pragma once

#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Common/WindowServices.h"

#include <cstdint>
#include <functional>
#include <memory>

class QKeyEvent;
class QLineEdit;

namespace Tolva {

class Library;
class SearchSongGroupsCache;

// The Songs section: the library's list of song identifiers, rows made as they are shown, with a search
// field that narrows it to the songs that hold every word typed in their title, album or artist. The list is read and narrowed off
// the GUI thread; only the newest read is shown. Its state lives on the GUI thread.
class SongsPane : public LibraryListPane {
    Q_OBJECT
public:
    // A query is searched once it stays unchanged this long.
    static constexpr double searchDelay = 0.2;

    // The window's services, as every list has them (the artwork of its rows among them).
    explicit SongsPane(WindowServices services, QWidget* parent = nullptr);
    ~SongsPane() override;

    // The single entry for queries: the empty one shows every song at once, others after the delay.
    void search(const QString& query);
    // Puts the keyboard in the search field, its text selected.
    void focusSearch();

    QLineEdit* searchField() const { return searchField_; }

    // Any thread but the GUI's: the content narrowed to the songs that hold every word of the query in
    // their title, album or artist (case and diacritics ignored), in the content's order; all of it for a
    // query of no words.
    static ProviderContent narrowed(Library& library, ProviderContent content, const QString& query, SearchSongGroupsCache& groups);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Return plays the first result, Escape clears the query, Down moves into the list.
    bool searchFieldKey(QKeyEvent* key);
    void applyQuery();
    int firstSongRow() const;

    QLineEdit* searchField_;
    QString query_;
    QString applied_; // the query the list is narrowed by
    std::uint64_t searchToken_ = 0;
    // The songs' albums and artists for the search, shared with the reads that use them.
    std::shared_ptr<SearchSongGroupsCache> groups_;
    bool selectsFirstResult_ = false;
};

} // namespace Tolva
