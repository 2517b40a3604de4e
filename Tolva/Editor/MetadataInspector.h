#pragma once

#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace Tolva {

class ArtworkProvider;
class LyricsFetcher;
class MetadataEditor;
class MetadataForm;

// The editor in the main window's inspector column: it follows the window's selection and saves by
// itself, 0.4 s after the last change once no row is being edited, and at once when the selection
// changes, when Return ends an edit, when it hides (also as its window closes) and at quit. A save's
// failure is listed at its top. Main thread only.
class MetadataInspector : public QWidget, public Themable {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds commitDelay{400};

    // `writer` (not none) rewrites the songs' files, and puts the lyrics found through `lyrics` (none:
    // only a web search) into them.
    MetadataInspector(std::weak_ptr<Library> library, std::shared_ptr<ArtworkProvider> artwork, std::shared_ptr<MetadataWriter> writer,
                      std::shared_ptr<LyricsFetcher> lyrics = {}, QWidget* parent = nullptr);
    ~MetadataInspector() override;

    // The selection's songs; the edits of the songs shown before are written into those songs first.
    void setSongs(const SongList& songs);
    const SongList& songs() const;
    MetadataEditor* editor() const;
    MetadataForm* form() const;
    QLabel* emptyLabel() const { return empty_; }
    QLabel* problemLabel() const { return problems_; }
    QToolButton* closeButton() const { return close_; }
    QLabel* titleLabel() const { return title_; }

    void themeDidChange() override;

    // The window answers the signals through its page factory (`installEditorPages`).
public slots:
    // The selection's songs, each a QVariant holding a SongPtr (as window requests carry them).
    void showSongs(const QVariantList& songs);
    // Ends editing and writes what is modified; after a save the library converges.
    void commitEdits();
    // The next or previous item of the selection's list, keeping the keyboard in the edited field.
    void goToNextItem() { moveSelection(1); }
    void goToPreviousItem() { moveSelection(-1); }

signals:
    // The close button: the host hides the column (and `commitEdits` runs as it hides).
    void closeRequested();
    // The host moves the main window's selection by rows (and shows the songs it comes to).
    void selectionMoveRequested(int offset);
    // A row started or stopped being edited; a hidden inspector edits nothing.
    void editingChanged(bool editing);


protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Page;
    void scheduleCommit();
    void runScheduledCommit();
    void commit(bool endsEditing);
    void moveSelection(int offset);
    void showPage(const SongList& songs);
    void retire(std::unique_ptr<Page> page);
    void saveFinished(const QStringList& failedFiles);
    void reportFocus(bool shown = true);
    void convergeIfSaved();

    const std::shared_ptr<MetadataWriter> files_;
    const std::shared_ptr<LyricsFetcher> lyrics_;
    MetadataSongWriter writer_;
    std::weak_ptr<Library> library_;
    std::shared_ptr<ArtworkProvider> artwork_;
    std::unique_ptr<Page> page_;
    std::vector<std::unique_ptr<Page>> retiring_; // saving the selection shown before
    QScrollArea* scroll_;
    QLabel* empty_;
    QLabel* problems_;
    QLabel* title_;
    QToolButton* close_;
    std::optional<int> pendingFocusKey_;
    std::uint64_t commitGeneration_ = 0;
    bool reportedFocus_ = false;
    bool hasSaved_ = false;
};

} // namespace Tolva
