/*
 * Shows the playlist prompts over the main window. Text and error dialogs return to the caller at
 * once and delete themselves when closed, while the save dialog is modal and hands back its path
 * directly.
 */
#include "Tolva/App/PlaylistPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace Tolva {

void PlaylistPrompter::askForText(const TextPrompt& prompt, std::function<void(std::optional<QString>)> answer)
{
    auto* dialog = new QInputDialog(window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(prompt.title);
    dialog->setLabelText(prompt.title);
    dialog->setTextValue(prompt.text);
    dialog->setOkButtonText(prompt.confirmTitle);
    dialog->setCancelButtonText(prompt.cancelTitle);
    // `finished` comes for OK, Cancel and closing alike. A cancelled prompt answers nullopt, an
    // accepted empty text answers an empty string.
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, answer](int result) {
        if (answer)
            answer(result == QDialog::Accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt);
    });
    dialog->open();
}

void PlaylistPrompter::offerFile(const QString& path)
{
    // An export at `/tmp/Mix.m3u8` is offered as `Mix.m3u8` in the documents folder.
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QFileInfo(path).fileName());
    const QString target = QFileDialog::getSaveFileName(window_, QString(), suggested, QStringLiteral("M3U (*.m3u *.m3u8)"));
    if (target.isEmpty())
        return;
    // QFile::copy refuses a target that exists, so the old file has to go first.
    if (QFile::exists(target) && !QFile::remove(target)) {
        showFailure(QFileDialog::tr("Could not replace %1").arg(target));
        return;
    }
    if (!QFile::copy(path, target))
        showFailure(QFileDialog::tr("Could not save %1").arg(target));
}

void PlaylistPrompter::showFailure(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

} // namespace Tolva
