#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <mutex>

namespace Tolva {

// The files one import has put into the library folder and not yet written rows for, one line each,
// in a hidden file of its own inside the library folder. A program stopped between storing a file and
// adding its song leaves the journal behind; the next launch imports what it names, so a file moved out
// of staging is never left without its song. A path is noted before the file is put there. Any thread
// may note paths; one lock keeps the lines whole.
class ImportJournal {
public:
    static constexpr const char* filePrefix = ".tolva-import-pending-";

    explicit ImportJournal(const QString& libraryFolder);
    ~ImportJournal();
    ImportJournal(const ImportJournal&) = delete;
    ImportJournal& operator=(const ImportJournal&) = delete;

    // Before the file is put in place; false when the journal cannot be written.
    bool record(const QString& storedPath);
    // After the songs were written: the journal goes.
    void finish();

    // The journals left behind, and the files each names that are there (inside the library folder only).
    static QStringList leftBehind(const QString& libraryFolder);
    static QStringList pendingFiles(const QString& libraryFolder, const QString& journal);

private:
    QString libraryFolder_;
    std::mutex mutex_;
    QFile file_;
};

} // namespace Tolva
