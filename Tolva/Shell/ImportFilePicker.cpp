#include "Tolva/Shell/ImportFilePicker.h"

#include "TolvaCore/Import/AudioFiles.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace Tolva::ImportFilePicker {

namespace {

QString patterns(const QStringList& extensions)
{
    QStringList globs;
    for (const QString& extension : extensions)
        globs << QStringLiteral("*.") + extension;
    return globs.join(QLatin1Char(' '));
}

} // namespace

QFileDialog* open(QWidget* parent, Kind kind, std::function<void(const QStringList&)> chosen)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const bool music = kind == Kind::music;
    const QString key = music ? QStringLiteral("Import.AddFiles")
                        : kind == Kind::musicFolder ? QStringLiteral("Import.AddFolder")
                                                    : QStringLiteral("Import.ImportPlaylist");
    const QString title = VeskKitCore::localizedString(key, QStringLiteral("Import"));
    auto* dialog = new QFileDialog(parent, title, QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (kind == Kind::musicFolder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(music ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setNameFilter(music ? QStringLiteral("Audio (%1)").arg(patterns(AudioFiles::knownExtensionList()))
                                    : QStringLiteral("M3U (*.m3u *.m3u8)"));
    }
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen = std::move(chosen)](const QStringList& files) {
        if (chosen && !files.isEmpty())
            chosen(files);
    });
    dialog->open();
    return dialog;
}

} // namespace Tolva::ImportFilePicker
