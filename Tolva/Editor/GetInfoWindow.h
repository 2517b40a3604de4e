#pragma once

#include "Tolva/Editor/MetadataDismissal.h"

#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaUI/Theme/Theme.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QLabel;

namespace Tolva {

class ArtworkProvider;
class LyricsFetcher;
class MetadataEditor;
class MetadataForm;

// The Get Info editor in a window of its own: a Save item in its toolbar and on Ctrl+S, the edited mark
// in its title while rows are changed or a save failed, and a prompt when it closes with unsaved edits.
// It closes after such a prompt only once the save succeeded; the files a save could not write are
// listed above the form. Main thread only.
class GetInfoWindow : public QMainWindow, public Themable {
    Q_OBJECT
public:
    using CloseChoice = MetadataDismissal::Choice;
    using CloseQuestion = MetadataDismissal::Question;

    // `writer` (not none) rewrites the songs' files, and puts the lyrics found through `lyrics` (none:
    // only a web search) into them.
    GetInfoWindow(SongList songs, std::weak_ptr<Library> library, std::shared_ptr<ArtworkProvider> artwork,
                  std::shared_ptr<MetadataWriter> writer, std::shared_ptr<LyricsFetcher> lyrics = {}, QWidget* parent = nullptr);
    ~GetInfoWindow() override;

    MetadataEditor& editor() const { return *editor_; }
    MetadataForm& form() const { return *form_; }
    QAction* saveAction() const { return saveAction_; }
    // The failure list above the form (hidden while there is nothing to say).
    QLabel* problemLabel() const { return problems_; }
    // Replaces the close prompt's dialog (tests answer it themselves).
    void setCloseQuestion(CloseQuestion question) { dismissal_->setQuestion(std::move(question)); }
    void themeDidChange() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateSaveState();
    void saveFinished(const QStringList& failedFiles);
    void showProblem(const QString& text);

    std::weak_ptr<Library> library_;
    MetadataSongWriter writer_;
    std::unique_ptr<MetadataEditor> editor_;
    MetadataForm* form_;
    QAction* saveAction_;
    QLabel* problems_;
    MetadataDismissal* dismissal_;
};

} // namespace Tolva
