#pragma once

#include "Tolva/Editor/MetadataRowProtocol.h"

#include "TolvaCore/Metadata/MetadataSongWriter.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

namespace Tolva {

enum class MetadataEditorError {
    gainDoesNotParse, // the gain row holds a text that is no number; its field was not written
    writeFailed,      // some files did not take the save
    largeArtworkDeclined, // the user kept a large picture out of several files; nothing was written
};

// The Get Info editor's state for one set of songs: which rows changed, whether Save is on, and the
// save itself through the song writer. Main thread only. The editor does not own its rows: the form
// that holds both adds them and drops them together with the editor.
class MetadataEditor : public QObject {
    Q_OBJECT
public:
    MetadataEditor(SongList songs, MetadataSongWriter& writer, QObject* parent = nullptr);

    // Asked before a picture of more than a few megabytes goes into several files: (its bytes, the
    // number of files); false keeps the whole save back. Without a question such a save is refused.
    using LargeArtworkQuestion = std::function<bool(qint64 bytes, std::size_t files)>;
    void setLargeArtworkQuestion(LargeArtworkQuestion question) { largeArtworkQuestion_ = std::move(question); }

    const SongList& songs() const { return songs_; }
    // Another set of songs (a page of the set); the form that holds the rows is reloaded after it.
    void setSongs(SongList songs);
    bool hasSystemLibrarySong() const;

    // Installs the editor's modified-state handler on the row; rows of system-library songs stay off.
    void addRow(MetadataRowProtocol& row);
    void removeRow(const MetadataRowProtocol& row);
    void clearRows();

    std::vector<Metadata::Field> modifiedFields() const;
    // Modified rows, or a save that failed and can be tried again; never while a save runs, nor for
    // several songs of which one lives in the system library.
    bool canSave() const;
    bool isSaving() const { return saving_; }
    bool hasSavedThisSession() const { return hasSaved_; }
    // The files the last save could not write.
    const QStringList& failedFiles() const { return failedFiles_; }

    // Writes the modified rows into every song. Returns false when nothing was handed to the writer.
    // Rows are locked while the files are written unless `locksRows` is false (the inspector, where
    // the user goes on editing while an automatic save runs).
    bool save(bool locksRows = true);
    // The items of the last save handed to the writer.
    const std::vector<Metadata::Item>& writtenItems() const { return writtenItems_; }
    // The songs the last save wrote into (the page shown then).
    const SongList& savedSongs() const { return savedSongs_; }

signals:
    // Save may have turned on or off; several row changes in one turn of the event loop give one signal.
    void saveStateChanged();
    void titleChanged(const QString& title);
    // A row told its modified state (on every change of its content).
    void rowChanged(bool isModified);
    // After the writer answered; `failedFiles` is empty when every file took the save.
    void saveFinished(const QStringList& failedFiles);
    void failed(MetadataEditorError error, const QStringList& details);

private:
    void rowModifiedStateChanged(const MetadataRowProtocol& row, bool isModified, bool previouslyReported);
    void requestSaveStateUpdate();
    void setRowsEnabled(bool enabled);
    void finishSave(const std::vector<SongWriteFailure>& failures);
    bool largeArtworkAllowed(const std::vector<Metadata::Item>& items);

    SongList songs_;
    MetadataSongWriter& writer_;
    std::vector<MetadataRowProtocol*> rows_;
    bool needsSaveStateUpdate_ = false;
    bool saving_ = false;
    bool hasSaved_ = false;
    QStringList failedFiles_;
    std::vector<Metadata::Item> writtenItems_;
    SongList savedSongs_;
    bool lockedRows_ = false;
    LargeArtworkQuestion largeArtworkQuestion_;
};

// When the editor wrote anything, asks the library to converge with the files (as its host goes).
void convergeAfterSaves(const MetadataEditor& editor, const std::weak_ptr<Library>& library);

} // namespace Tolva
