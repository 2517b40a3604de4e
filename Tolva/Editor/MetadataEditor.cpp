/*
 * Tracks which rows of a form are modified and writes their values into a set of songs through the
 * song writer. Rows report changes through a handler installed by addRow; these lead to a queued
 * saveStateChanged, after which listeners can ask canSave. save() collects the items, sets the
 * saving state and hands them over; the writer's answer comes back to finishSave, which records
 * failures, unlocks the rows and emits saveFinished. The row pointers are borrowed, so a row must
 * be removed here before it is deleted.
 */
#include "Tolva/Editor/MetadataEditor.h"

#include "Tolva/Editor/ArtworkImageReading.h"
#include "Tolva/Editor/MetadataSaveItems.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace Tolva {

namespace {

Q_LOGGING_CATEGORY(lcEditor, "tolva.editor")

QStringList pathsOf(const std::vector<SongWriteFailure>& failures)
{
    // A failure without a song adds an empty string, so the list is empty only when there were no
    // failures; finishSave relies on that.
    QStringList paths;
    for (const SongWriteFailure& failure : failures)
        paths.append(failure.song ? failure.song->assetUrl().toLocalFile() : QString());
    return paths;
}

void noticeOrphanedFailures(const std::vector<SongWriteFailure>& failures)
{
    Notices::post({Notice::Kind::writeFailed, QStringLiteral("Some files kept their old tags."),
                   pathsOf(failures).join(QLatin1Char('\n'))});
}

} // namespace

MetadataEditor::MetadataEditor(SongList songs, MetadataSongWriter& writer, QObject* parent)
    : QObject(parent), songs_(std::move(songs)), writer_(writer)
{
}

void MetadataEditor::setSongs(SongList songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    songs_ = std::move(songs);
    // The failures belonged to the former songs and would otherwise keep canSave true for the new
    // ones.
    failedFiles_.clear();
    requestSaveStateUpdate();
}

bool MetadataEditor::hasSystemLibrarySong() const
{
    return std::any_of(songs_.begin(), songs_.end(), [](const SongPtr& song) { return song && song->isSystemLibraryItem(); });
}

void MetadataEditor::addRow(MetadataRowProtocol& row)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The row keeps this handler and may outlive the editor, hence the guarded pointer.
    QPointer<MetadataEditor> editor(this);
    const MetadataRowProtocol* rowAddress = &row;
    row.setModifiedStateChangeAction([editor, rowAddress](bool isModified, bool previouslyReported) {
        if (editor)
            editor->rowModifiedStateChanged(*rowAddress, isModified, previouslyReported);
    });
    if (hasSystemLibrarySong() && row.field().key != Metadata::Key::lyrics)
        row.setEnabled(false);
    rows_.push_back(&row);
}

void MetadataEditor::removeRow(const MetadataRowProtocol& row)
{
    // Matches by address, not by field, so a replacement row with the same key is untouched.
    std::erase(rows_, &row);
}

void MetadataEditor::clearRows()
{
    rows_.clear();
}

std::vector<Metadata::Field> MetadataEditor::modifiedFields() const
{
    std::vector<Metadata::Field> fields;
    for (const MetadataRowProtocol* row : rows_)
        if (row->isModified())
            fields.push_back(row->field());
    return fields;
}

bool MetadataEditor::canSave() const
{
    if (saving_ || (songs_.size() > 1 && hasSystemLibrarySong()))
        return false;
    return !failedFiles_.isEmpty() || !modifiedFields().empty();
}

void MetadataEditor::rowModifiedStateChanged(const MetadataRowProtocol& row, bool isModified, bool previouslyReported)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (row.field().key == Metadata::Key::title)
        emit titleChanged(row.currentValue().value_or(QString()));
    // Only a flip of the state can turn Save on or off; further typing in a row already modified
    // queues nothing.
    if (isModified != previouslyReported)
        requestSaveStateUpdate();
    emit rowChanged(isModified);
}

void MetadataEditor::requestSaveStateUpdate()
{
    if (needsSaveStateUpdate_)
        return;
    needsSaveStateUpdate_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a change made by a listener queues a new update
            // instead of being lost.
            needsSaveStateUpdate_ = false;
            emit saveStateChanged();
        },
        Qt::QueuedConnection);
}

void MetadataEditor::setRowsEnabled(bool enabled)
{
    const bool locked = hasSystemLibrarySong();
    // Unlocking must not open more than addRow did: with a system-library song, true enables the
    // lyrics row alone, while false turns every row off.
    for (MetadataRowProtocol* row : rows_)
        row->setEnabled(enabled && (!locked || row->field().key == Metadata::Key::lyrics));
}

bool MetadataEditor::save(bool locksRows)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!canSave())
        return false;
    std::vector<const MetadataRowProtocol*> modified;
    for (const MetadataRowProtocol* row : rows_)
        if (row->isModified())
            modified.push_back(row);
    const MetadataSaveItems items = makeSaveItems(modified);
    // A refused gain does not stop the save; the other modified rows are still written.
    if (!items.refused.isEmpty())
        emit failed(MetadataEditorError::gainDoesNotParse, items.refused);
    // Asked before any saving state is set, so a refusal leaves rows and edits as they were.
    if (items.items.empty() || !largeArtworkAllowed(items.items)) {
        requestSaveStateUpdate();
        return false;
    }
    // All of this state stands before write() is called, because finishSave reads lockedRows_ and
    // canSave must already refuse a second save.
    saving_ = true;
    writtenItems_ = items.items;
    savedSongs_ = songs_;
    lockedRows_ = locksRows;
    if (locksRows)
        setRowsEnabled(false);
    requestSaveStateUpdate();
    QPointer<MetadataEditor> editor(this);
    writer_.write(items.items, songs_, [editor](std::vector<SongWriteFailure> failures) {
        if (editor)
            editor->finishSave(failures);
        else if (!failures.empty())
            noticeOrphanedFailures(failures); // its host has gone: the main window tells the user
    });
    return true;
}

bool MetadataEditor::largeArtworkAllowed(const std::vector<Metadata::Item>& items)
{
    if (songs_.size() < 2)
        return true;
    for (const Metadata::Item& item : items) {
        if (!item.artwork || !item.artwork->image)
            continue;
        const qint64 bytes = item.artwork->image->size();
        // The limit itself still passes without a question; only a larger picture asks.
        if (bytes <= ArtworkImageReading::confirmedWriteBytes)
            continue;
        if (!largeArtworkQuestion_ || !largeArtworkQuestion_(bytes, songs_.size())) {
            emit failed(MetadataEditorError::largeArtworkDeclined, {});
            return false;
        }
    }
    return true;
}

void MetadataEditor::finishSave(const std::vector<SongWriteFailure>& failures)
{
    TOLVA_ASSERT_MAIN_THREAD();
    saving_ = false;
    // Set even when files failed, since others in the same save may have been written;
    // convergeAfterSaves depends on it.
    hasSaved_ = true;
    failedFiles_ = pathsOf(failures);
    if (!failedFiles_.isEmpty()) {
        qCWarning(lcEditor) << "files kept their tags after a save:" << failedFiles_.size();
        emit failed(MetadataEditorError::writeFailed, failedFiles_);
    }
    if (lockedRows_)
        setRowsEnabled(true);
    requestSaveStateUpdate();
    // Comes last because a listener may close the host, as MetadataDismissal does; saving_ is
    // already false and the rows are unlocked by then.
    emit saveFinished(failedFiles_);
}

void convergeAfterSaves(const MetadataEditor& editor, const std::weak_ptr<Library>& library)
{
    if (!editor.hasSavedThisSession())
        return;
    if (const auto living = library.lock())
        living->changes().requestConvergence();
}

} // namespace Tolva
