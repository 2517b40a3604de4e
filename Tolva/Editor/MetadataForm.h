#pragma once

#include "TolvaCore/Metadata/MetadataFields.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace Tolva {

class ArtworkProvider;
class MetadataArtworkLoader;
class MetadataEditor;
class LyricsFetcher;
class MetadataLocationSection;
class MetadataWriter;
class MetadataRow;

// The rows for the editor's songs, in form order, each starting from the songs' shown value: the
// artwork, the editable fields, the technical facts, and the location of the files. Several songs get
// no title and no lyrics row. The artwork row's pictures come from `artwork` (none: the placeholder);
// lyrics are looked up through `lyricsFetcher` (none: only a web search) and those found are written
// into the song's file through `lyricsWriter` (none: left out of the file). Main thread only.
class MetadataForm : public QWidget {
    Q_OBJECT
public:
    MetadataForm(MetadataEditor& editor, std::shared_ptr<ArtworkProvider> artwork,
                 std::shared_ptr<MetadataWriter> lyricsWriter = {}, std::shared_ptr<LyricsFetcher> lyricsFetcher = {},
                 QWidget* parent = nullptr);

    // Rebuilds every row from the songs' values now.
    void reload();
    // After a save every file took: the rows start from the values written, unless the save was of
    // another page and this one has edits of its own.
    void reloadAfterSave();
    // Rebuilds only the rows of these fields (after they were written); a row changed again since is
    // kept, and the artwork row only forgets its modification.
    void rebuildRows(const std::vector<Metadata::Item>& written);
    MetadataRow* row(Metadata::Key key) const;
    // The key of the row being edited, if any.
    std::optional<Metadata::Key> editingKey() const;
    MetadataArtworkLoader* artworkLoader() const;
    MetadataLocationSection* locationSection() const { return location_; }

    // Looks a song's lyrics up and stores them on the song; the completion (main thread) tells whether
    // lyrics were found. The default asks the lyrics fetcher and opens a web search when it finds none.
    using LyricsLookUp = std::function<void(const SongPtr& song, std::function<void(bool found)> completion)>;
    void setLyricsLookUp(LyricsLookUp lookUp) { lyricsLookUp_ = std::move(lookUp); }

    // Told when a row starts or stops being edited (the inspector's automatic save).
    void setEditModeToggleAction(std::function<void(bool isEditing)> action) { editModeToggleAction_ = std::move(action); }

signals:
    // A problem to show the user (a refused picture), as a sentence.
    void problem(const QString& text);

private:
    MetadataRow* makeRow(Metadata::Key key);
    MetadataRow* makeArtworkRow(const Metadata::Field& field);
    void lookUpLyrics(QWidget* button);
    void replaceRow(Metadata::Key key);
    void insertRow(Metadata::Key key, MetadataRow* row, int position);

    MetadataEditor& editor_;
    std::shared_ptr<ArtworkProvider> artwork_;
    std::shared_ptr<MetadataWriter> lyricsWriter_;
    std::shared_ptr<LyricsFetcher> lyricsFetcher_;
    QVBoxLayout* rowsLayout_;
    MetadataLocationSection* location_;
    std::map<Metadata::Key, MetadataRow*> rows_;
    QPointer<MetadataArtworkLoader> artworkLoader_;
    std::function<void(bool)> editModeToggleAction_;
    LyricsLookUp lyricsLookUp_;
};

} // namespace Tolva
