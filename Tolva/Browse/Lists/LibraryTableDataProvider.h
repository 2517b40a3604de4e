#pragma once

#include "TolvaCore/Library/Presentation/BrowsableLibrary.h"

#include "TolvaModel/Library/LibrarySection.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Tolva {

// A list's content as read from a library: a sectioned view of identifiers, or entities in sections.
// Built off the GUI thread, then handed to the provider whole.
// What a row shows besides its artwork and state.
struct ProviderRowTexts {
    QString title;
    QString subtitle;
};

struct ProviderContent {
    std::shared_ptr<const SectionedLibraryView> view;
    BrowsableLibrary::MediaEntityList items;
    std::vector<BrowsableLibrary::MediaEntityList> sections;
    // Texts that cost a query (a smart playlist's song count), read with the content.
    std::unordered_map<const MediaEntity*, ProviderRowTexts> texts;
    // Subtitles by the entity's name, for rows made on demand (an artist's counts).
    QHash<QString, QString> subtitlesByName;
};

// Where a list is shown: the index is hidden on the desktop and for short lists elsewhere.
struct ListTraits {
    bool desktop = true;
    bool regularWidth = true;
};

// Everything a library list knows about one section: its rows grouped in sections, each row's stable
// identifier, texts and songs, the list's title and count text. The content lives on the GUI thread;
// load() reads a library on any thread and touches nothing of the provider's.
class LibraryTableDataProvider {
public:
    using IndexPath = SectionedLibraryView::IndexPath;

    LibraryTableDataProvider(LibrarySection section, bool isRemote);
    virtual ~LibraryTableDataProvider();

    LibrarySection section() const { return section_; }
    bool isRemote() const { return isRemote_; }
    virtual QString title() const;
    virtual QString countText() const = 0;

    // Any thread: the section's content, a sectioned view when the library offers one.
    virtual ProviderContent load(const BrowsableLibrary& library) const;
    // GUI thread: the content the lists show from now on.
    void install(ProviderContent content);

    // The index rule: hidden on the desktop, else below 21 items (42 in a regular width).
    static bool hidesIndexScrubber(const ListTraits& traits, int itemCount);
    void setTraits(const ListTraits& traits) { traits_ = traits; }
    virtual bool isIndexed() const;
    // An explicit choice; none gives the automatic rule back.
    void setIndexed(std::optional<bool> indexed) { setIsIndexed_ = indexed; }

    virtual int itemCount() const;
    int numberOfSections() const;
    virtual int numberOfRows(int section) const;
    // The section's index or group title; empty for a flat list.
    virtual QString sectionTitle(int section) const;
    MediaEntityPtr entity(IndexPath path) const;
    // The view's identifier, else the entity's hash, else "row:<section>:<row>".
    virtual QString itemIdentifier(IndexPath path) const;
    std::optional<QString> collationString(IndexPath path) const;
    // Stripes run on across section boundaries.
    bool isAlternateRow(IndexPath path) const;
    // The read texts of the row's entity when the content has them, else those made from the entity.
    ProviderRowTexts texts(const MediaEntity& entity) const;
    // The songs a drag of the row carries, in the collection's order.
    SongList songsAt(IndexPath path) const;
    // Every entity, materialised: for callers that need them all, never for painting.
    BrowsableLibrary::MediaEntityList items() const;

    // The shape of the content (counts only).
    std::size_t contentFingerprint() const { return fingerprint_; }
    static std::size_t fingerprintOf(const ProviderContent& content);
    bool isSectioned() const { return content_.view != nullptr; }
    // The content as installed, to read off the GUI thread (a view is immutable).
    const ProviderContent& snapshot() const { return content_; }
    // Any thread: the songs of the content's rows in display order, materialising every row.
    static SongList songsOf(const ProviderContent& content);

protected:
    virtual ProviderRowTexts makeTexts(const MediaEntity& entity) const;
    // Sections of one list; the flat walk finds (section, row) of a flat row of a sectioned view.
    std::optional<IndexPath> viewPathOfFlatRow(int row) const;
    const ProviderContent& content() const { return content_; }
    ListTraits traits_;

private:

    LibrarySection section_;
    bool isRemote_;
    std::optional<bool> setIsIndexed_;
    ProviderContent content_;
    std::size_t fingerprint_ = 0;
};

} // namespace Tolva
