/*
 * Joins one editor, its form and a toolbar action into a window, and shows the editor's signals in
 * the title, the Save action and the problem label. On a change of the save state the window asks
 * the editor again whether a save is possible. Save results arrive in saveFinished, which reloads
 * the form or lists the files that failed. Closing runs through the dismissal object, and the
 * destructor takes the parts down in a fixed order.
 */
#include "Tolva/Editor/GetInfoWindow.h"

#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataEditorLook.h"
#include "Tolva/Editor/MetadataEditorTexts.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataPageBar.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace Tolva {

namespace {


// The name is an argument, never part of the format, so a title holding "%1" stays as it is.
QString windowTitleFor(const QString& name)
{
    return VeskKitCore::localizedString("Metadata.InfoWindow.Title", "Metadata").arg(name);
}

} // namespace

// The initialisers follow the member order in the class, and they depend on it: the library is
// copied into library_ before it is moved into the song writer, the editor needs that writer, and
// the form needs the editor.
GetInfoWindow::GetInfoWindow(SongList songs, std::weak_ptr<Library> library, std::shared_ptr<ArtworkProvider> artwork,
                             std::shared_ptr<MetadataWriter> writer, std::shared_ptr<LyricsFetcher> lyrics, QWidget* parent)
    : QMainWindow(parent), library_(library), writer_(std::move(library), writer), editor_(std::make_unique<MetadataEditor>(std::move(songs), writer_)),
      form_(new MetadataForm(*editor_, std::move(artwork), std::move(writer), std::move(lyrics))), saveAction_(new QAction(VeskKitCore::localizedString("Save"), this)), problems_(new QLabel),
      dismissal_(new MetadataDismissal(*editor_, *this, [this] { close(); }, [](QWidget* window) {
          // The placeholder for the edited mark is taken out of this copy, since only a window
          // title turns it into a mark.
          return MetadataDismissal::askWithDialog(window, window->windowTitle().remove(QStringLiteral("[*]")),
                                                  VeskKitCore::localizedString("Metadata.Save.Prompt", "Metadata"));
      }))
{
    TOLVA_ASSERT_MAIN_THREAD();
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt shows the edited mark in place of [*] while setWindowModified is on, so each title set on
    // this window has to contain it.
    setWindowTitle(windowTitleFor(songsName(editor_->songs())) + QStringLiteral("[*]"));
    editor_->setLargeArtworkQuestion(askAboutLargeArtwork(this));
    auto* toolbar = addToolBar(QStringLiteral("GetInfoToolbar"));
    toolbar->setObjectName(QStringLiteral("GetInfoToolbar"));
    toolbar->setMovable(false);
    saveAction_->setObjectName(QStringLiteral("getInfoSave"));
    saveAction_->setShortcut(QKeySequence::Save);
    saveAction_->setEnabled(false);
    toolbar->addAction(saveAction_);
    connect(saveAction_, &QAction::triggered, this, [this] { editor_->save(); });

    // File names and messages appear as they are, with no markup read from them.
    problems_->setTextFormat(Qt::PlainText);
    problems_->setWordWrap(true);
    problems_->setContentsMargins(15, 10, 15, 0);
    problems_->hide();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form_);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(problems_);
    layout->addWidget(scroll, 1);
    layout->addWidget(new MetadataPageBar(*editor_, *form_));
    setCentralWidget(central);
    setMinimumSize(370, 600);
    setMaximumSize(500, 2000);
    resize(420, 700);
    themeDidChange();

    connect(editor_.get(), &MetadataEditor::saveStateChanged, this, &GetInfoWindow::updateSaveState);
    connect(editor_.get(), &MetadataEditor::saveFinished, this, &GetInfoWindow::saveFinished);
    connect(editor_.get(), &MetadataEditor::titleChanged, this, [this](const QString& title) {
        // The window follows the edited title only for a single song; an emptied title falls back
        // to the file name.
        if (editor_->songs().size() == 1)
            setWindowTitle(windowTitleFor(title.isEmpty() ? songFileName(*editor_->songs().front()) : title) + QStringLiteral("[*]"));
    });
    connect(editor_.get(), &MetadataEditor::failed, this, [this](MetadataEditorError error, const QStringList& details) {
        if (const QString text = editorProblemText(error, details); !text.isEmpty())
            showProblem(text);
    });
    connect(form_, &MetadataForm::problem, this, &GetInfoWindow::showProblem);
}

// The form's rows report to the editor: the form goes first.
GetInfoWindow::~GetInfoWindow()
{
    // Left to the base class, the form would be deleted only after editor_, which is a member of
    // this window.
    delete form_;
    convergeAfterSaves(*editor_, library_);
}

void GetInfoWindow::themeDidChange()
{
    applyEditorLook(*this, problems_);
}

void GetInfoWindow::updateSaveState()
{
    saveAction_->setEnabled(editor_->canSave());
    setWindowModified(dismissal_->hasUnsavedEdits());
}

void GetInfoWindow::showProblem(const QString& text)
{
    problems_->setText(text);
    problems_->setVisible(!text.isEmpty());
}

void GetInfoWindow::saveFinished(const QStringList& failedFiles)
{
    if (failedFiles.isEmpty()) {
        showProblem(QString());
        // A window already on its way out does not refill its form.
        if (!dismissal_->isDismissing())
            form_->reloadAfterSave();
    } else {
        showProblem(editorProblemText(MetadataEditorError::writeFailed, failedFiles));
    }
    updateSaveState();
}

void GetInfoWindow::closeEvent(QCloseEvent* event)
{
    // An ignored event keeps the window open; the callback given to the dismissal in the
    // constructor can close it later, which comes through here again.
    if (dismissal_->mayDismiss())
        event->accept();
    else
        event->ignore();
}

} // namespace Tolva
