/*
 * Lets the user pick a file and writes a diagnostics report to it. What needs the main thread is
 * gathered there first, the slow counting and writing happen in the background, and the result
 * returns to the main thread, where a failure brings up a warning and success stays silent.
 */
#include "Tolva/Settings/DiagnosticsExport.h"

#include "Tolva/Common/SharedPreferences.h"
#include "Tolva/Settings/ProgramSettings.h"

#include "TolvaCore/Library/Changes/LibraryMirror.h"
#include "TolvaCore/Shell/DiagnosticsReport.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

QStringList maintenanceLines()
{
    QStringList lines;
    // Called from the background block. With no date stored there are no lines at all, so a count
    // is not shown without its date.
    if (const auto at = Defaults::dateFor(Defaults::Key(QString::fromLatin1(LibraryMirror::lastDedupAtKey))))
        lines << QStringLiteral("Duplicates last removed %1: %2")
                     .arg(at->toUTC().toString(Qt::ISODate))
                     .arg(Defaults::integerFor(Defaults::Key(QString::fromLatin1(LibraryMirror::lastDedupRemovedCountKey))));
    return lines;
}

} // namespace

void DiagnosticsExport::writeTo(const QString& path, std::weak_ptr<Library> library, std::function<void(bool)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The tree is resolved on the GUI thread; the counting and the file are the background's.
    const PreferenceTree tree = SharedPreferences::shared().all();
    // Just the counter is made here; it is run in the background block, where a long count does
    // not hold up the window.
    const SettingsHeader::Count count = ProgramSettings::figureCounter(library);
    VeskKitCore::inBackground([path, tree, count, done = std::move(done)] {
        DiagnosticsReport::Facts facts = DiagnosticsReport::thisRun();
        facts.counts = count();
        facts.maintenance = maintenanceLines();
        // Negated because write answers with something that tests true when it failed.
        const bool written = !DiagnosticsReport::write(path, DiagnosticsReport::text(facts, tree));
        // The completion touches widgets, so it goes back to the main thread; it may be empty.
        VeskKitCore::onMainQueue([done, written] {
            if (done)
                done(written);
        });
    });
}

void DiagnosticsExport::start(QWidget* parent, std::weak_ptr<Library> library)
{
    // The ISO date has no slashes, which would otherwise be taken as folders in the path.
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(QStringLiteral("Tolva Diagnostics %1.txt").arg(QDate::currentDate().toString(Qt::ISODate)));
    auto* dialog = new QFileDialog(parent, VeskKitCore::localizedString("Help.ExportDiagnostics", "About"), suggested);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The window may close while the report is being written; the guarded pointer is then null and
    // the warning opens without a parent.
    QPointer<QWidget> owner(parent);
    // Emitted when a file is accepted; cancelling the dialogue writes nothing.
    QObject::connect(dialog, &QFileDialog::fileSelected, [owner, library](const QString& path) {
        writeTo(path, library, [owner, path](bool written) {
            if (!written)
                QMessageBox::warning(owner, VeskKitCore::localizedString("Help.ExportDiagnostics", "About"),
                                     VeskKitCore::localizedString("Help.ExportDiagnostics.Failed", "About").arg(path));
        });
    });
    dialog->open();
}

} // namespace Tolva
