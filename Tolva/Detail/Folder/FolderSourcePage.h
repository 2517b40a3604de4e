#pragma once

#include "Tolva/Detail/Coalescer.h"
#include "Tolva/Detail/DetailContext.h"

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/Presentation/FolderNode.h"
#include "TolvaUI/Theme/Theme.h"

#include <QSet>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace Tolva {

class FolderRowsDelegate;
class FolderSourceRows;
class LibraryMenuButton;
class RowListView;

// A look into a connected folder: its subfolders and audio files as they are on disk, files the library
// holds checked, a download button on every row. A file's row pulls that file; a folder's row (or
// "download all") looks through the whole folder on a worker, keeps the files the library lacks, says
// how many it left out, and asks before pulling more than one. Listings run on a worker, two levels at a
// time; library changes re-list after a short delay, a burst of them once. A source whose folder cannot
// be reached says so. The root page's menu also holds the folder's own actions (subscribing, removing),
// its subscription read with each listing. State lives on the GUI thread.
class FolderSourcePage : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    enum class PullChoice { pull, pullAndStopAsking, cancel };
    // Asks whether to pull that many files; answers once, on the GUI thread.
    using PullConfirmation = std::function<void(int count, std::function<void(PullChoice)> answer)>;
    static constexpr double refreshDelay = 0.3;
    static constexpr int listingDepth = 2;

    // The page of the source's folder.
    FolderSourcePage(FolderSource source, DetailContext context, QWidget* parent = nullptr);
    ~FolderSourcePage() override;

    const FolderSource& source() const { return source_; }
    const FolderNode& node() const;
    FolderSourceRows* model() const { return model_; }
    RowListView* list() const { return list_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* statusLabel() const { return status_; }
    LibraryMenuButton* menuButton() const { return menuButton_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool isMissing() const { return missing_; }
    const std::optional<QString>& walkingPath() const;

    void setPullConfirmation(PullConfirmation confirmation) { confirmation_ = std::move(confirmation); }

    // Lists the folder again now; a listing running meanwhile leads to exactly one more.
    void refresh();
    void refreshSoon();
    std::shared_ptr<VeskKitCore::Menu> sourceMenu() const;
    // A folder row opens its page; a file row pulls the file.
    void activateRow(int row);
    void pullRow(int row);
    FolderSourcePage* openFolder(int row);
    void pullFile(const SongPtr& song);
    // Looks through the folder (the page's own for none) and pulls what the library lacks.
    void pullFolder(const QString& name, const QString& directory, const std::optional<QString>& path);

    static bool suppressesPullConfirmation();

    void themeDidChange() override;

protected:
    // Space presses the current row's download button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Where {
        QString root;      // the source's folder as given, or as resolved once listed
        QString directory; // this page's folder
    };
    FolderSourcePage(FolderSource source, FolderNode node, Where where, DetailContext context, QWidget* parent);

    void apply(std::optional<FolderNode> node, QSet<QString> inLibrary, QString root,
               std::optional<SyncRecords::Relationship> subscription);
    void setStatus(const QString& text);
    void walked(const SongList& kept, int skipped, const QString& name, const std::optional<QString>& path);
    void startPull(const SongList& songs, const QString& name, const std::optional<QString>& path);
    void pullFinished();
    void defaultConfirmation(int count, std::function<void(PullChoice)> answer);

    FolderSource source_;
    Where where_;
    bool isRoot_;
    DetailContext context_;
    FolderSourceRows* model_;
    FolderRowsDelegate* delegate_;
    QLabel* title_;
    QLabel* status_;
    LibraryMenuButton* menuButton_;
    RowListView* list_;
    PullConfirmation confirmation_;
    bool isRefreshing_ = false;
    bool needsRefresh_ = false;
    Coalescer refreshSoon_{this, refreshDelay, [this] { refresh(); }};
    bool missing_ = false;
    std::optional<SyncRecords::Relationship> subscription_; // the root page's, as of the last listing
    std::uint64_t walkToken_ = 0;
};

} // namespace Tolva
