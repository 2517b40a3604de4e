#pragma once

#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaUI/Theme/Theme.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace Tolva {

class ImportInfoList;
namespace FileServer {
class FileServerSwitch;
}

// The ways to add music, as a sheet: each guidance row's button does what it explains. The browser
// upload row carries the file server's switch (off until the user turns it on); while the server runs
// it shows the address with its token, selectable and copyable, and says what holding it allows; while
// it is off no address shows. GUI thread.
class ImportInfoViewController : public QDialog, public Themable {
    Q_OBJECT
public:
    struct Actions {
        // The menu commands the rows' buttons send: import music, a folder, add a remote folder, restore.
        std::function<void(MenuCommand command)> perform;
        std::weak_ptr<FileServer::FileServerSwitch> fileServer; // none: the switch is off and disabled
        std::function<QString()> musicFolderName;                // none: the row keeps its description
    };
    static constexpr int sheetWidth = 420;

    explicit ImportInfoViewController(Actions actions, QWidget* parent = nullptr);

    ImportInfoList* list() const { return list_; }
    QCheckBox* serverSwitch() const { return serverSwitch_; }
    QLabel* serverAddress() const { return address_; }
    QLabel* serverWarning() const { return warning_; }
    // The address shown: none while the server is off.
    std::optional<QUrl> shownAddress() const { return shown_; }

    void themeDidChange() override;

private:
    void configureItems();
    void showServerState();
    void perform(MenuCommand command);

    Actions actions_;
    ImportInfoList* list_;
    QLabel* titleLabel_;
    QLabel* subtitleLabel_;
    QCheckBox* serverSwitch_;
    QLabel* address_;
    QLabel* warning_;
    std::optional<QUrl> shown_;
};

} // namespace Tolva
