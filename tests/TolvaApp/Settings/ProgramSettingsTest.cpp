// Removing a connected folder from the settings asks first, and nothing goes before the answer.
#include "Tolva/Settings/ProgramSettings.h"

#include "Support/TemporaryHome.h"

#include "TolvaCore/Import/FolderSources.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace ProgramSettingsTesting {

using namespace Tolva;

// Connects one folder, asks for its removal twice, and answers the message box first with another
// button and then with the remove button. The source must stay in the store until the box is
// confirmed. removeFolderSource() returns while the box is still open, which lets the test find
// the box among the top-level widgets and click in it.
TEST(ProgramSettingsFolders, AFolderRowsRemoveButtonAsksBeforeTheSourceGoes)
{
    TestSupport::TemporaryHome home;
    const QString folder = home.path() + QStringLiteral("/Shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto source = FolderSource::make(folder);
    ASSERT_TRUE(source);
    FolderSourceStore::add(*source);
    const auto environment = ProgramSettings::environment({});
    ASSERT_EQ(environment->folderSources().size(), 1u);

    const auto dialog = [] {
        // The visibility check passes over a box that was already answered but still exists.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                return box;
        // The cast gives both returns the same type, which the lambda's deduced return type needs.
        return static_cast<QMessageBox*>(nullptr);
    };
    const QString remove = VeskKitCore::localizedString("Connections.RemoveFolder", "Multipeer");
    // Declining comes first, because the confirmed round needs the source still there.
    for (bool confirm : {false, true}) {
        environment->removeFolderSource(source->sourceKey());
        QMessageBox* box = dialog();
        ASSERT_TRUE(box);
        EXPECT_EQ(FolderSourceStore::all().size(), 1u); // nothing goes before the answer
        for (QAbstractButton* button : box->buttons())
            if ((button->text() == remove) == confirm) {
                button->click();
                break;
            }
        QApplication::processEvents();
        EXPECT_EQ(FolderSourceStore::all().size(), confirm ? 0u : 1u);
    }
}

} // namespace ProgramSettingsTesting
