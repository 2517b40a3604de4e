#include "Tolva/Editor/GetInfoWindow.h"

#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

namespace Tolva {

namespace {

QString localized(const char* key, const char* table = "Localizable")
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

GetInfoWindow::CloseChoice askWithDialog(QWidget* window)
{
    QMessageBox box(QMessageBox::Question, window->windowTitle().remove(QStringLiteral("[*]")),
                    localized("Metadata.Save.Prompt", "Metadata"), QMessageBox::NoButton, window);
    QPushButton* save = box.addButton(localized("Save"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(localized("Don't Save"), QMessageBox::DestructiveRole);
    box.addButton(localized("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return GetInfoWindow::CloseChoice::save;
    return box.clickedButton() == discard ? GetInfoWindow::CloseChoice::discard : GetInfoWindow::CloseChoice::cancel;
}

QString windowTitleFor(const SongList& songs)
{
    if (songs.size() == 1 && songs.front() && songs.front()->title())
        return *songs.front()->title();
    return localized("Metadata.InfoWindow.Title", "Metadata");
}

} // namespace

GetInfoWindow::GetInfoWindow(SongList songs, std::weak_ptr<Library> library, QWidget* parent)
    : QMainWindow(parent), writer_(std::move(library)), editor_(std::make_unique<MetadataEditor>(std::move(songs), writer_)),
      form_(new MetadataForm(*editor_)), saveAction_(new QAction(localized("Save"), this)), problems_(new QLabel),
      closeQuestion_(askWithDialog)
{
    TOLVA_ASSERT_MAIN_THREAD();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(windowTitleFor(editor_->songs()) + QStringLiteral("[*]"));
    auto* toolbar = addToolBar(QStringLiteral("GetInfoToolbar"));
    toolbar->setObjectName(QStringLiteral("GetInfoToolbar"));
    toolbar->setMovable(false);
    saveAction_->setObjectName(QStringLiteral("getInfoSave"));
    saveAction_->setShortcut(QKeySequence::Save);
    saveAction_->setEnabled(false);
    toolbar->addAction(saveAction_);
    connect(saveAction_, &QAction::triggered, this, [this] { editor_->save(); });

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
    setCentralWidget(central);
    resize(560, 640);
    themeDidChange();

    connect(editor_.get(), &MetadataEditor::saveStateChanged, this, &GetInfoWindow::updateSaveState);
    connect(editor_.get(), &MetadataEditor::saveFinished, this, &GetInfoWindow::saveFinished);
    connect(editor_.get(), &MetadataEditor::titleChanged, this, [this](const QString& title) {
        if (editor_->songs().size() == 1)
            setWindowTitle((title.isEmpty() ? windowTitleFor({}) : title) + QStringLiteral("[*]"));
    });
    connect(editor_.get(), &MetadataEditor::failed, this, [this](MetadataEditorError error, const QStringList& details) {
        if (error == MetadataEditorError::gainDoesNotParse)
            showProblem(localized("Metadata.Save.NotANumber", "Metadata").arg(details.join(QStringLiteral(", "))));
    });
}

// The form's rows hold the editor's handler weakly; the form goes first.
GetInfoWindow::~GetInfoWindow() = default;

void GetInfoWindow::themeDidChange()
{
    const Theme::Color colors = Theme::current().colors;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.contentBackground);
    palette.setColor(QPalette::WindowText, colors.text.primary);
    palette.setColor(QPalette::Base, colors.primary);
    palette.setColor(QPalette::Text, colors.text.primary);
    palette.setColor(QPalette::ButtonText, colors.text.primary);
    palette.setColor(QPalette::Button, colors.softBackground());
    palette.setColor(QPalette::PlaceholderText, colors.text.tertiary);
    palette.setColor(QPalette::Highlight, colors.tint());
    palette.setColor(QPalette::Disabled, QPalette::Text, colors.text.tertiary);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colors.text.tertiary);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colors.text.tertiary);
    setPalette(palette);
    problems_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.destructive.name(QColor::HexArgb)));
}

bool GetInfoWindow::hasUnsavedEdits() const
{
    return !editor_->modifiedFields().empty() || !editor_->failedFiles().isEmpty();
}

void GetInfoWindow::updateSaveState()
{
    saveAction_->setEnabled(editor_->canSave());
    setWindowModified(hasUnsavedEdits());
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
        form_->reload();
        updateSaveState();
        if (closeAfterSave_ && !hasUnsavedEdits()) {
            closing_ = true;
            close();
        }
        closeAfterSave_ = false;
        return;
    }
    closeAfterSave_ = false;
    showProblem(localized("Metadata.Save.Failed", "Metadata").arg(failedFiles.join(QLatin1Char('\n'))));
    updateSaveState();
}

void GetInfoWindow::closeEvent(QCloseEvent* event)
{
    if (closing_ || !hasUnsavedEdits()) {
        event->accept();
        return;
    }
    event->ignore();
    switch (closeQuestion_(this)) {
    case CloseChoice::save:
        closeAfterSave_ = editor_->save();
        break;
    case CloseChoice::discard:
        closing_ = true;
        event->accept();
        break;
    case CloseChoice::cancel: break;
    }
}

} // namespace Tolva
