#pragma once

#include "Tolva/Editor/MetadataRowProtocol.h"

#include "TolvaCore/Metadata/MetadataSongWriter.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace Tolva {

enum class MetadataEditorError {
    gainDoesNotParse, // the gain row holds a text that is no number; its field was not written
    writeFailed,      // some files did not take the save
};

// The Get Info editor's state for one set of songs: which rows changed, whether Save is on, and the
// save itself through the song writer. Main thread only. The editor does not own its rows: the form
// that holds both adds them and drops them together with the editor.
class MetadataEditor : public QObject {
    Q_OBJECT
public:
    MetadataEditor(SongList songs, MetadataSongWriter& writer, QObject* parent = nullptr);

    const SongList& songs() const { return songs_; }
    bool hasSystemLibrarySong() const;

    // Installs the editor's modified-state handler on the row; rows of system-library songs stay off.
    void addRow(MetadataRowProtocol& row);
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
    bool save();

signals:
    // Save may have turned on or off; several row changes in one turn of the event loop give one signal.
    void saveStateChanged();
    void titleChanged(const QString& title);
    // After the writer answered; `failedFiles` is empty when every file took the save.
    void saveFinished(const QStringList& failedFiles);
    void failed(MetadataEditorError error, const QStringList& details);

private:
    void rowModifiedStateChanged(const MetadataRowProtocol& row, bool isModified, bool previouslyReported);
    void requestSaveStateUpdate();
    void setRowsEnabled(bool enabled);
    void finishSave(const std::vector<SongWriteFailure>& failures);

    SongList songs_;
    MetadataSongWriter& writer_;
    std::vector<MetadataRowProtocol*> rows_;
    bool needsSaveStateUpdate_ = false;
    bool saving_ = false;
    bool hasSaved_ = false;
    QStringList failedFiles_;
};

} // namespace Tolva
