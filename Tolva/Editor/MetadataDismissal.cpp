/*
 * Decides whether the widget holding the metadata editor may close, and closes it later if a save
 * has to finish first. mayDismiss either answers at once or leaves closeAfterSave_ set; the
 * editor's saveFinished signal then arrives here and calls close_ if no file failed. dismissing_
 * is set before close_ runs, so a close that asks mayDismiss again gets true without a second
 * question.
 */
#include "Tolva/Editor/MetadataDismissal.h"

#include "Tolva/Editor/MetadataEditor.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMessageBox>
#include <QPushButton>

namespace Tolva {

MetadataDismissal::MetadataDismissal(MetadataEditor& editor, QWidget& host, std::function<void()> close, Question question)
    : QObject(&editor), editor_(editor), host_(host), close_(std::move(close)), question_(std::move(question))
{
    connect(&editor_, &MetadataEditor::saveFinished, this, &MetadataDismissal::saveFinished);
}

bool MetadataDismissal::hasUnsavedEdits() const
{
    return !editor_.modifiedFields().empty() || !editor_.failedFiles().isEmpty();
}

bool MetadataDismissal::mayDismiss()
{
    if (dismissing_ || !hasUnsavedEdits())
        return true;
    // A running save brings no question: the request to close is remembered until that save ends.
    if (editor_.isSaving()) {
        closeAfterSave_ = true;
        return false;
    }
    switch (question_(&host_)) {
    // When save() returns false nothing reached the writer and no saveFinished will follow, so the
    // flag must stay false.
    case Choice::save: closeAfterSave_ = editor_.save(); break;
    case Choice::discard: dismissing_ = true; return true;
    case Choice::cancel: break;
    }
    return false;
}

void MetadataDismissal::saveFinished(const QStringList& failedFiles)
{
    // The rows were locked while the files were written, so the save holds every edit.
    const bool closes = closeAfterSave_ && failedFiles.isEmpty();
    // Cleared after a failure too, or a later, unrelated save would close the host.
    closeAfterSave_ = false;
    if (!closes)
        return;
    dismissing_ = true;
    close_();
}

MetadataDismissal::Choice MetadataDismissal::askWithDialog(QWidget* host, const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Question, title, message, QMessageBox::NoButton, host);
    QPushButton* save = box.addButton(VeskKitCore::localizedString("Save Changes"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(VeskKitCore::localizedString("Discard Changes"), QMessageBox::DestructiveRole);
    box.addButton(VeskKitCore::localizedString("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return Choice::save;
    return box.clickedButton() == discard ? Choice::discard : Choice::cancel;
}

} // namespace Tolva
