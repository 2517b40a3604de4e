#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace Tolva {

class MetadataEditor;

// Whether an editor's host may go: with unsaved edits (modified rows, or a save that failed) the user
// chooses to save, discard or stay. Saving closes the host only once every file took the save; a
// failure keeps it open with its edits. Main thread only.
class MetadataDismissal : public QObject {
    Q_OBJECT
public:
    enum class Choice { save, discard, cancel };
    using Question = std::function<Choice(QWidget* host)>;

    MetadataDismissal(MetadataEditor& editor, QWidget& host, std::function<void()> close, Question question);

    bool hasUnsavedEdits() const;
    // True when the host may go now. Otherwise the user was asked; a save started by the answer
    // closes the host through `close` when it succeeds.
    bool mayDismiss();
    void setQuestion(Question question) { question_ = std::move(question); }
    // Set by a discard, or after a save that closes: the next `mayDismiss` answers true at once.
    bool isDismissing() const { return dismissing_; }

    // The standard question: "Save Changes", "Discard Changes", "Cancel".
    static Choice askWithDialog(QWidget* host, const QString& title, const QString& message);

private:
    void saveFinished(const QStringList& failedFiles);

    MetadataEditor& editor_;
    QWidget& host_;
    std::function<void()> close_;
    Question question_;
    bool closeAfterSave_ = false;
    bool dismissing_ = false;
};

} // namespace Tolva
