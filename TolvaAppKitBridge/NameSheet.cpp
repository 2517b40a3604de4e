/*
 * Asks for a name without blocking: askForName() opens a sheet and returns, and the answer arrives
 * through the completion. An accepted name ends the exchange; a refused one leads to a warning,
 * which either opens the sheet again or gives up. The signal handlers of both dialogs share one
 * Pending, which carries the completion from step to step and keeps it alive.
 */
#include "TolvaAppKitBridge/NameSheet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <memory>

namespace TolvaBridge {

namespace {

constexpr int longestName = 60;

// Counts graphemes, not QChars: an e followed by a combining accent is two QChars but counts as 1.
// toNextBoundary() returns -1 at the end, so empty text gives 0.
qsizetype perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Shared by the sheet and its warning so the completion runs once, whichever ends the exchange.
struct Pending {
    Tolva::BridgeTextCompletion completion;
    bool done = false;
    void finish(std::optional<QString> answer)
    {
        if (done)
            return;
        // Set before the call, so a completion that leads back here finds the exchange already
        // ended.
        done = true;
        completion.run(std::move(answer));
    }
};

// Declared ahead because refuse() and showSheet() call each other.
void showSheet(QWidget* window, const NameRequest& request, std::shared_ptr<Pending> pending);

void refuse(QWidget* window, const NameRequest& request, std::shared_ptr<Pending> pending)
{
    auto* warning = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't Save Name"), QStringLiteral("Couldn't Save Name"),
                                    QMessageBox::NoButton, window);
    warning->setObjectName(QStringLiteral("nameRefused"));
    warning->setInformativeText(nameRuleText());
    QPushButton* again = warning->addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
    warning->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    warning->setWindowModality(Qt::WindowModal);
    warning->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null if the window is destroyed, so the handler can check it before opening a sheet
    // there.
    QPointer<QWidget> parent(window);
    QObject::connect(warning, &QMessageBox::finished, warning, [warning, again, parent, request, pending] {
        // Try Again passes the original request, so the field starts from defaultValue and not
        // from the refused text. Cancelling or closing the warning ends with no name.
        if (warning->clickedButton() == again && parent)
            showSheet(parent, request, pending);
        else
            pending->finish(std::nullopt);
    });
    warning->open();
}

void showSheet(QWidget* window, const NameRequest& request, std::shared_ptr<Pending> pending)
{
    auto* sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("nameSheet"));
    sheet->setWindowTitle(request.title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    auto* title = new QLabel(request.title, sheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* message = new QLabel(request.message, sheet);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* field = new QLineEdit(sheet);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(request.placeholder);
    field->setText(request.defaultValue);
    field->setMinimumWidth(260);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(sheet);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("save"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    // Both buttons lead to QDialog::finished, as does closing the sheet, so the one handler below
    // serves them all.
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    QPointer<QWidget> parent(window);
    QObject::connect(sheet, &QDialog::finished, sheet, [field, parent, request, pending](int result) {
        if (result != QDialog::Accepted)
            return pending->finish(std::nullopt);
        // Taken with no trimming: a single space has length 1 and is accepted.
        const QString name = field->text();
        if (isAcceptableName(name))
            return pending->finish(name);
        if (parent)
            refuse(parent, request, pending);
        else
            pending->finish(std::nullopt);
    });
    sheet->open();
}

} // namespace

// Length 0 is refused, 1 and 60 pass, 61 is refused.
bool isAcceptableName(const QString& name)
{
    const qsizetype length = perceivedLength(name);
    return length >= 1 && length <= longestName;
}

// The rule as it is applied: 60 characters are still accepted.
QString nameRuleText()
{
    return QStringLiteral("Names must have from 1 to %1 characters.").arg(longestName);
}

void askForName(QWidget* window, const NameRequest& request, Tolva::BridgeTextCompletion completion)
{
    auto pending = std::make_shared<Pending>(Pending{std::move(completion)});
    // The sheet is window modal and needs a window to attach to. Without one the completion runs
    // before this returns, so callers must be ready for an immediate answer.
    if (!window)
        return pending->finish(std::nullopt);
    showSheet(window, request, pending);
}

} // namespace TolvaBridge
