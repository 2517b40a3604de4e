/*
 * Shows the selected songs' metadata in a form and writes changes without a save button. A new
 * selection commits the old page, retires it and builds a fresh editor and form; a retired page
 * stays alive while its save is running. Row changes start a delayed commit, and each commit or
 * page change raises a shared generation number that turns older timers into no-ops. Save results
 * of current and retired pages arrive in the same slot, which tells them apart by the sender.
 * Callbacks posted to the scheduler hold a QPointer, as they may run after the widget is gone.
 */
#include "Tolva/Editor/MetadataInspector.h"

#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataEditorLook.h"
#include "Tolva/Editor/MetadataEditorTexts.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataRow.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace Tolva {

namespace {


// Order counts: the same songs in another order are a different selection. A null entry makes the
// lists differ, even against another null, while two empty lists are equal.
bool sameSongs(const SongList& a, const SongList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SongPtr& x, const SongPtr& y) { return x && y && x->identifier() == y->identifier(); });
}

} // namespace

// One selection's editor and form; the form goes before the editor it reports to.
struct MetadataInspector::Page {
    std::unique_ptr<MetadataEditor> editor;
    std::unique_ptr<MetadataForm> form;
    // Members are destroyed in reverse order of declaration, so the form would go first anyway;
    // the explicit reset keeps that true if the fields are reordered.
    ~Page() { form.reset(); }
};

// Initialization follows the header's declaration order: files_ must stand before writer_, which
// is built from it, and library is copied into writer_ before it is moved into library_.
MetadataInspector::MetadataInspector(std::weak_ptr<Library> library, std::shared_ptr<ArtworkProvider> artwork,
                                     std::shared_ptr<MetadataWriter> writer, std::shared_ptr<LyricsFetcher> lyrics, QWidget* parent)
    : QWidget(parent), files_(std::move(writer)), lyrics_(std::move(lyrics)), writer_(library, files_), library_(std::move(library)), artwork_(std::move(artwork)), scroll_(new QScrollArea),
      empty_(new QLabel(VeskKitCore::localizedString("Metadata.NoSelection", "Metadata"))), problems_(new QLabel), title_(new QLabel), close_(new QToolButton)
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("metadataInspector"));
    close_->setObjectName(QStringLiteral("inspectorClose"));
    close_->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    close_->setText(QStringLiteral("\u2715"));
    close_->setAccessibleName(VeskKitCore::localizedString("Close", "Localizable"));
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, &MetadataInspector::closeRequested);
    empty_->setAlignment(Qt::AlignCenter);
    // Problem texts can carry file names, so they are shown literally and never read as rich text.
    problems_->setTextFormat(Qt::PlainText);
    problems_->setWordWrap(true);
    problems_->setContentsMargins(15, 5, 15, 5);
    problems_->hide();
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->hide();
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("inspectorTitle"));
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(15, 5, 10, 0);
    bar->addWidget(title_, 1);
    bar->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(problems_);
    layout->addWidget(scroll_, 1);
    layout->addWidget(empty_, 1);
    // Edits made just before quitting are written; the file queue finishes its work as the program ends.
    QPointer<MetadataInspector> inspector(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [inspector] {
        if (inspector)
            inspector->commitEdits();
    });
    themeDidChange();
}

MetadataInspector::~MetadataInspector()
{
    // The destructor body runs before any member is destroyed, so page_ and writer_ still exist
    // for this commit.
    commit(true);
}

const SongList& MetadataInspector::songs() const
{
    // A reference must outlive the call, so the case without a page shares one static empty list.
    static const SongList none;
    return page_ ? page_->editor->songs() : none;
}

MetadataEditor* MetadataInspector::editor() const
{
    return page_ ? page_->editor.get() : nullptr;
}

MetadataForm* MetadataInspector::form() const
{
    return page_ ? page_->form.get() : nullptr;
}

void MetadataInspector::themeDidChange()
{
    applyEditorLook(*this, problems_);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::current().colors.text.secondary.name(QColor::HexArgb)));
}

void MetadataInspector::setSongs(const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Reporting the same selection again keeps the page, and with it the typed text and the focus.
    if (page_ && sameSongs(songs, page_->editor->songs()))
        return;
    // The commit comes before the retirement: it works on page_, and retire asks the editor
    // whether a save is running to decide if the page must be kept.
    commit(true);
    if (page_)
        retire(std::move(page_));
    // page_ is null by now, moved from or never set. An empty selection relies on that, because
    // showPage then returns without touching page_.
    showPage(songs);
}

void MetadataInspector::showSongs(const QVariantList& songs)
{
    SongList list;
    // Values that hold no SongPtr, or a null one, are dropped, so the editor is given real songs
    // only.
    for (const QVariant& value : songs)
        if (auto song = value.value<SongPtr>())
            list.push_back(std::move(song));
    setSongs(list);
}

void MetadataInspector::showPage(const SongList& songs)
{
    // Disarms a timer started for the previous page, which would otherwise commit the new one
    // early.
    ++commitGeneration_;
    problems_->hide();
    empty_->setVisible(songs.empty());
    scroll_->setVisible(!songs.empty());
    title_->setText(songs.empty() ? QString() : songsName(songs));
    if (songs.empty())
        return;
    auto page = std::make_unique<Page>();
    page->editor = std::make_unique<MetadataEditor>(songs, writer_);
    page->editor->setLargeArtworkQuestion(askAboutLargeArtwork(this));
    // The form is built on a reference to the editor, so the editor has to exist first.
    page->form = std::make_unique<MetadataForm>(*page->editor, artwork_, files_, lyrics_);
    MetadataEditor* editor = page->editor.get();
    // A row that returns to its unmodified state starts no timer, but does not stop one already
    // running either.
    connect(editor, &MetadataEditor::rowChanged, this, [this](bool modified) {
        if (modified)
            scheduleCommit();
    });
    connect(editor, &MetadataEditor::saveFinished, this, &MetadataInspector::saveFinished);
    connect(editor, &MetadataEditor::titleChanged, this, [this, editor](const QString& title) {
        title_->setText(title.isEmpty() ? songFileName(*editor->songs().front()) : title);
    });
    connect(editor, &MetadataEditor::failed, this, [this](MetadataEditorError error, const QStringList& details) {
        // An error without a text leaves the label as it is, including an earlier message.
        if (const QString text = editorProblemText(error, details); !text.isEmpty()) {
            problems_->setText(text);
            problems_->show();
        }
    });
    connect(page->form.get(), &MetadataForm::problem, this, [this](const QString& text) {
        problems_->setText(text);
        problems_->show();
    });
    QPointer<MetadataInspector> inspector(this);
    page->form->setEditModeToggleAction([inspector](bool editing) {
        if (!inspector)
            return;
        // Posted rather than called directly: when focus jumps from one row to another, the report
        // can see the settled state and emit nothing, instead of a false followed by a true.
        VeskKitCore::MainScheduler::current().post([inspector] {
            if (inspector)
                inspector->reportFocus();
        });
        // A timer that fires during editing is skipped by runScheduledCommit, so the end of
        // editing has to start a new one.
        if (!editing)
            inspector->scheduleCommit();
    });
    // Return in a single-line field writes at once; in the lyrics it breaks the line.
    for (QLineEdit* field : page->form->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::returnPressed, this, [this] { commit(true); });
    // The form lives in the scroll area while shown; the page keeps ownership.
    scroll_->takeWidget();
    // setWidget deletes a widget the area still holds, hence the takeWidget before it. It also
    // makes the form a child of the area; page_ is destroyed before the QWidget base deletes its
    // children, so the form is deleted just once.
    scroll_->setWidget(page->form.get());
    page_ = std::move(page);
    // Set only while moveSelection is emitting its signal. If the new form has no row for the key,
    // the request is dropped.
    if (pendingFocusKey_) {
        if (MetadataRow* row = page_->form->row(static_cast<Metadata::Key>(*pendingFocusKey_)))
            row->setFocus(Qt::OtherFocusReason);
        pendingFocusKey_.reset();
    }
}

void MetadataInspector::retire(std::unique_ptr<Page> page)
{
    if (scroll_->widget() == page->form.get())
        scroll_->takeWidget();
    // Without a parent the form belongs to the page alone, so the scroll area cannot delete it a
    // second time.
    page->form->setParent(nullptr);
    page->form->hide();
    if (!page->editor->isSaving())
        return; // nothing in flight: the page goes now
    MetadataEditor* editor = page->editor.get();
    // Keeps the editor alive until its save reports back; the raw pointer was taken before the
    // move emptied page.
    retiring_.push_back(std::move(page));
    connect(editor, &MetadataEditor::saveFinished, this, [this, editor] {
        // After the signal has reached every receiver.
        QPointer<MetadataInspector> inspector(this);
        // Erasing at once would destroy the editor in the middle of its own signal. Here the
        // pointer is only compared, never dereferenced.
        VeskKitCore::MainScheduler::current().post([inspector, editor] {
            if (inspector)
                std::erase_if(inspector->retiring_, [editor](const auto& page) { return page->editor.get() == editor; });
        });
    });
}

// Timers are not cancelled, only outdated. With changes at 0 ms and 300 ms taking generations 5
// and 6, the timer at 400 ms finds 6 and does nothing, and the one at 700 ms commits.
void MetadataInspector::scheduleCommit()
{
    const std::uint64_t generation = ++commitGeneration_;
    QPointer<MetadataInspector> inspector(this);
    VeskKitCore::MainScheduler::current().postAfter(commitDelay, [inspector, generation] {
        if (inspector && inspector->commitGeneration_ == generation)
            inspector->runScheduledCommit();
    });
}

// A row being edited keeps its edit; the end of editing schedules the commit again.
void MetadataInspector::runScheduledCommit()
{
    if (page_ && !page_->form->editingKey())
        commit(false);
}

void MetadataInspector::commit(bool endsEditing)
{
    ++commitGeneration_;
    if (!page_)
        return;
    // Only a focus inside the form is cleared; a widget elsewhere in the application keeps its
    // own.
    if (endsEditing)
        if (QWidget* focused = QApplication::focusWidget(); focused && page_->form->isAncestorOf(focused))
            focused->clearFocus();
    // No second save is started while one runs. Modified fields are tried again after commitDelay,
    // for as long as the save takes.
    if (page_->editor->isSaving()) {
        // Written once the save in flight has finished.
        if (!page_->editor->modifiedFields().empty())
            scheduleCommit();
        return;
    }
    page_->editor->save(false);
}

void MetadataInspector::commitEdits()
{
    commit(true);
    convergeIfSaved();
}

// After anything was written while the inspector was open, as it closes.
void MetadataInspector::convergeIfSaved()
{
    // Set by a finished save, failed or not, so a save still running at this point is left to
    // saveFinished.
    if (!hasSaved_)
        return;
    if (const auto library = library_.lock())
        library->changes().requestConvergence();
}

void MetadataInspector::saveFinished(const QStringList& failedFiles)
{
    // sender() is valid only during a direct call from the signal, so this slot must not be called
    // by hand or through a lambda.
    auto* editor = qobject_cast<MetadataEditor*>(sender());
    hasSaved_ = true;
    if (!isVisible())
        convergeIfSaved(); // written after the column closed
    // The save of a retired page: its failures are still shown, but its success must not hide the
    // current page's message or rebuild its rows.
    if (!page_ || page_->editor.get() != editor) {
        if (!failedFiles.isEmpty()) {
            problems_->setText(editorProblemText(MetadataEditorError::writeFailed, failedFiles));
            problems_->show();
        }
        return;
    }
    if (failedFiles.isEmpty()) {
        problems_->hide();
        page_->form->rebuildRows(editor->writtenItems());
    }
    // Whatever still counts as modified, such as text typed while the save ran, gets another
    // commit.
    if (!editor->modifiedFields().empty())
        scheduleCommit();
}

void MetadataInspector::moveSelection(int offset)
{
    // The key is read before the signal, because the selection change commits and thereby clears
    // the focus. The host has to answer within the emit for showPage to find it.
    if (const auto key = page_ ? page_->form->editingKey() : std::nullopt)
        pendingFocusKey_ = static_cast<int>(*key);
    emit selectionMoveRequested(offset);
    pendingFocusKey_.reset(); // a host that did not answer leaves no focus to restore later
}

// Emits only when the state differs from the last one reported, so repeated calls are harmless.
void MetadataInspector::reportFocus(bool shown)
{
    const bool editing = shown && isVisible() && page_ && page_->form->editingKey().has_value();
    if (editing == reportedFocus_)
        return;
    reportedFocus_ = editing;
    emit editingChanged(editing);
}

void MetadataInspector::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    commitEdits();
    // Minimizing a window can also send a hide event while isVisible() remains true, so the end of
    // editing is stated outright.
    reportFocus(false);
}

} // namespace Tolva
