#pragma once

#include "Tolva/Editor/MetadataDismissal.h"

#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaUI/Theme/Theme.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace Tolva {

class ArtworkProvider;
class LyricsFetcher;
class MetadataEditor;
class MetadataForm;

// The editor presented over a pane: a cancel button on the left, Save on the right. Save writes and
// goes once every file took it; cancel, Escape or closing with unsaved edits asks "Save Changes",
// "Discard Changes" or "Cancel" first. Main thread only.
class MetadataSheet : public QDialog, public Themable {
    Q_OBJECT
public:
    // `writer` (not none) rewrites the songs' files, and puts the lyrics found through `lyrics` (none:
    // only a web search) into them.
    MetadataSheet(SongList songs, std::weak_ptr<Library> library, std::shared_ptr<ArtworkProvider> artwork,
                  std::shared_ptr<MetadataWriter> writer, std::shared_ptr<LyricsFetcher> lyrics = {}, QWidget* parent = nullptr);
    ~MetadataSheet() override;

    MetadataEditor& editor() const { return *editor_; }
    MetadataForm& form() const { return *form_; }
    QToolButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* problemLabel() const { return problems_; }
    void setDismissQuestion(MetadataDismissal::Question question) { dismissal_->setQuestion(std::move(question)); }

    void reject() override;
    void themeDidChange() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showProblem(const QString& text);

    std::weak_ptr<Library> library_;
    MetadataSongWriter writer_;
    std::unique_ptr<MetadataEditor> editor_;
    MetadataForm* form_;
    QToolButton* cancel_;
    QPushButton* save_;
    QLabel* problems_;
    MetadataDismissal* dismissal_;
    bool savingToClose_ = false;
};

} // namespace Tolva
