/*
 * Puts up a dialog that asks for one line of text and stays until its text is taken or it is
 * dismissed. Both outcomes are handled through the dialog's own signals while the caller carries
 * on.
 */
#include "Tolva/Shell/TextPrompt.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QInputDialog>

namespace Tolva::TextPrompt {

namespace {

QString text(const QString& key)
{
    return VeskKitCore::localizedString(key, QStringLiteral("Multipeer"));
}

} // namespace

QInputDialog* open(QWidget* parent, const Texts& texts, const QString& initial, std::function<bool(const QString&)> take)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(text(texts.title));
    dialog->setLabelText(text(texts.message));
    dialog->setOkButtonText(text(texts.accept));
    dialog->setTextValue(initial);
    QObject::connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    // The dialog has hidden itself by the time this runs, so a refusal opens it again; with no
    // `take`, whatever was typed is accepted. Deletion waits for the event loop, since the dialog
    // is still emitting its signal.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, invalid = texts.invalid, take = std::move(take)] {
        if (take && !take(dialog->textValue())) {
            // Asked again with the text kept, so a slip is mended rather than typed anew.
            dialog->setLabelText(text(invalid));
            dialog->open();
            return;
        }
        dialog->deleteLater();
    });
    dialog->open();
    return dialog;
}

} // namespace Tolva::TextPrompt
