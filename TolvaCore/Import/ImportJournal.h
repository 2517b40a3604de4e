#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace Tolva {

// The files one import has put into the library folder and not yet written rows for, one line each,
// in a hidden file of its own inside the library folder. A program stopped between storing a file and
// adding its song leaves the journal behind; the next launch imports what it names, so a file moved out
// of staging is never left without its song. Used on the import queue only.
class ImportJournal {
public:
    static constexpr const char* filePrefix = ".tolva-import-pending-";

    explicit ImportJournal(const QString& libraryFolder);
    ~ImportJournal();
    ImportJournal(const ImportJournal&) = delete;
    ImportJournal& operator=(const ImportJournal&) = delete;

    // Before the file's song is written; false when the journal cannot be written.
    bool record(const QString& storedPath);
    // After the songs were written: the journal goes.
    void finish();

    // The journals left behind, and the files each names (inside the library folder only).
    static QStringList leftBehind(const QString& libraryFolder);
    static QStringList pendingFiles(const QString& libraryFolder, const QString& journal);

private:
    QString libraryFolder_;
    QFile file_;
};

} // namespace Tolva
