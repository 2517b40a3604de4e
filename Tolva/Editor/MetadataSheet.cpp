/*
 * Puts the form, the page bar, the problem line and the Save button around one editor and connects
 * them. A click on Save starts the editor's save, and saveFinished later decides whether the sheet
 * closes, stays as it is or reloads its form. Cancel, Escape and closing the window all ask the
 * dismissal first. Problems from the editor and from the form share one label above the scrolled
 * form.
 */
#include "Tolva/Editor/MetadataSheet.h"

#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataEditorLook.h"
#include "Tolva/Editor/MetadataEditorTexts.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataPageBar.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tolva {

// Members are initialised in the order of their declaration, and the moves rely on it: library_
// copies `library` before writer_ takes it, and writer_ gets its `writer` before the form takes
// the pointer. The editor has to exist before the form and the dismissal, which are built on it.
MetadataSheet::MetadataSheet(SongList songs, std::weak_ptr<Library> library, std::shared_ptr<ArtworkProvider> artwork,
                             std::shared_ptr<MetadataWriter> writer, std::shared_ptr<LyricsFetcher> lyrics, QWidget* parent)
    : QDialog(parent), library_(library), writer_(std::move(library), writer), editor_(std::make_unique<MetadataEditor>(std::move(songs), writer_)),
      form_(new MetadataForm(*editor_, std::move(artwork), std::move(writer), std::move(lyrics))), cancel_(new QToolButton), save_(new QPushButton(VeskKitCore::localizedString("Save"))), problems_(new QLabel),
      dismissal_(new MetadataDismissal(*editor_, *this, [this] { QDialog::reject(); }, [](QWidget* sheet) {
          return MetadataDismissal::askWithDialog(sheet, QString(), QString());
      }))
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("metadataSheet"));
    cancel_->setObjectName(QStringLiteral("sheetCancel"));
    cancel_->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    cancel_->setText(QStringLiteral("\u2715"));
    cancel_->setAccessibleName(VeskKitCore::localizedString("Cancel"));
    cancel_->setAutoRaise(true);
    save_->setObjectName(QStringLiteral("sheetSave"));
    // Off until saveStateChanged reports that the editor can save.
    save_->setEnabled(false);
    // With both default settings off, Enter pressed in an input does not trigger Save.
    save_->setDefault(false);
    save_->setAutoDefault(false);
    QFont bold = save_->font();
    bold.setWeight(QFont::DemiBold);
    save_->setFont(bold);
    problems_->setTextFormat(Qt::PlainText);
    problems_->setWordWrap(true);
    problems_->setContentsMargins(15, 5, 15, 5);
    problems_->hide();
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 8, 10, 4);
    bar->addWidget(cancel_);
    bar->addStretch(1);
    bar->addWidget(save_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(problems_);
    layout->addWidget(scroll, 1);
    layout->addWidget(new MetadataPageBar(*editor_, *form_));
    resize(480, 640);
    editor_->setLargeArtworkQuestion(askAboutLargeArtwork(this));
    themeDidChange();

    connect(cancel_, &QToolButton::clicked, this, &MetadataSheet::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        // The flag is set nowhere else, so a save started in another way ends in a reload instead
        // of closing the sheet.
        savingToClose_ = editor_->save();
    });
    connect(editor_.get(), &MetadataEditor::saveStateChanged, this, [this] { save_->setEnabled(editor_->canSave()); });
    connect(editor_.get(), &MetadataEditor::failed, this, [this](MetadataEditorError error, const QStringList& details) {
        showProblem(editorProblemText(error, details));
    });
    connect(form_, &MetadataForm::problem, this, &MetadataSheet::showProblem);
    connect(editor_.get(), &MetadataEditor::saveFinished, this, [this](const QStringList& failed) {
        // The flag is read and then cleared at once, so it covers one save only: after a failure,
        // closing through Save takes another click.
        const bool closes = savingToClose_ && failed.isEmpty();
        savingToClose_ = false;
        // A failure keeps the sheet and its edits, with Save on to try again.
        if (closes)
            accept();
        else if (failed.isEmpty() && !dismissal_->isDismissing())
            form_->reloadAfterSave();
    });
}

// The form's rows report to the editor: the form goes first.
MetadataSheet::~MetadataSheet()
{
    // Members are destroyed before QWidget deletes its children, so without this line the form
    // would outlive editor_. Deleting it here also takes it out of the scroll area, so it is not
    // deleted twice. The editor itself is still alive for the call below.
    delete form_;
    convergeAfterSaves(*editor_, library_);
}

void MetadataSheet::reject()
{
    // The cancel button and Escape both arrive here. The dismissal's own callback calls
    // QDialog::reject directly and so does not ask again.
    if (dismissal_->mayDismiss())
        QDialog::reject();
}

void MetadataSheet::closeEvent(QCloseEvent* event)
{
    // QDialog::closeEvent is not called, as it would go through reject() and ask a second time.
    if (dismissal_->mayDismiss())
        event->accept();
    else
        event->ignore();
}

void MetadataSheet::showProblem(const QString& text)
{
    problems_->setText(text);
    // An empty text hides the line, so it takes up no room.
    problems_->setVisible(!text.isEmpty());
}

void MetadataSheet::themeDidChange()
{
    applyEditorLook(*this, problems_);
}

} // namespace Tolva
