/*
 * Sets up one QFileDialog for the requested kind, shows it without waiting, and passes the
 * accepted paths to the caller's function. The kind decides title, file mode and name filter; only
 * the music kind uses the subclass whose accept() lets a single folder be the answer. The dialog
 * deletes itself on closing, so the returned pointer is good only until then.
 */
#include "Tolva/Shell/ImportFilePicker.h"

#include "TolvaCore/Import/AudioFiles.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace Tolva::ImportFilePicker {

namespace {

// Builds the space-separated globs that go between the parentheses of a Qt name filter: "mp3" and
// "flac" become "*.mp3 *.flac". The extensions must come without their dot.
QString patterns(const QStringList& extensions)
{
    QStringList globs;
    for (const QString& extension : extensions)
        globs << QStringLiteral("*.") + extension;
    return globs.join(QLatin1Char(' '));
}

// The music picker takes files, and a folder too (walked for audio by the import): a folder selected when
// Open is pressed is the choice instead of a place to go into.
class MusicFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // In a file mode the base accept() would enter a lone folder. That case therefore goes
    // straight to QDialog::accept(), and since the skipped base method is what emits
    // filesSelected, the signal is emitted here first.
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && QFileInfo(chosen.front()).isDir()) {
            emit filesSelected(chosen);
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

QFileDialog* open(QWidget* parent, Kind kind, std::function<void(const QStringList&)> chosen)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const bool music = kind == Kind::music;
    const bool folder = kind == Kind::musicFolder || kind == Kind::folderSource;
    const QString title = kind == Kind::folderSource
                              ? VeskKitCore::localizedString(QStringLiteral("Connections.AddRemoteFolder"), QStringLiteral("Multipeer"))
                              : VeskKitCore::localizedString(music    ? QStringLiteral("Import.AddFiles")
                                                             : folder ? QStringLiteral("Import.AddFolder")
                                                                      : QStringLiteral("Import.ImportPlaylist"),
                                                             QStringLiteral("Import"));
    const QString start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    QFileDialog* dialog = music ? new MusicFileDialog(parent, title, start) : new QFileDialog(parent, title, start);
    // Only the program's own dialog hands a chosen folder to the music picker.
    if (music)
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(music ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setNameFilter(music ? QStringLiteral("Audio (%1)").arg(patterns(AudioFiles::knownExtensionList()))
                                    : QStringLiteral("M3U (*.m3u *.m3u8)"));
    }
    // An empty function is allowed; the choice is then dropped.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen = std::move(chosen)](const QStringList& files) {
        if (chosen && !files.isEmpty())
            chosen(files);
    });
    // Returns at once with the dialog shown, so mode, options and the connection have to be in
    // place before it.
    dialog->open();
    return dialog;
}

} // namespace Tolva::ImportFilePicker
