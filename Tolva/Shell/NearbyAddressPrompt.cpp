/*
 * Builds the dialog that asks for a device's address and returns while it is still open. Its
 * accepted signal parses the trimmed text, then either opens the same dialog again or schedules
 * its deletion and passes the address on.
 */
#include "Tolva/Shell/NearbyAddressPrompt.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QInputDialog>

namespace Tolva::NearbyAddressPrompt {

namespace {

QString text(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

} // namespace

QInputDialog* open(QWidget* parent, quint16 defaultPort, std::function<void(const Nearby::PeerAddress&)> add)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(text("Multipeer.AddByAddress.Title"));
    dialog->setLabelText(text("Multipeer.AddByAddress.Message"));
    dialog->setOkButtonText(text("Multipeer.AddByAddress.Add"));
    QObject::connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, defaultPort, add = std::move(add)] {
        const std::optional<Nearby::PeerAddress> address = Nearby::parsePeerAddress(dialog->textValue().trimmed(), defaultPort);
        if (!address) {
            // Asked again with the text kept, so a slip is mended rather than typed anew.
            dialog->setLabelText(text("Multipeer.AddByAddress.Invalid"));
            // QDialog has already hidden itself when accepted is emitted, so asking again means
            // opening it anew.
            dialog->open();
            return;
        }
        // Deletion waits for the event loop, because this lambda is still running on a signal from
        // the dialog.
        dialog->deleteLater();
        if (add)
            add(*address);
    });
    dialog->open();
    return dialog;
}

} // namespace Tolva::NearbyAddressPrompt
