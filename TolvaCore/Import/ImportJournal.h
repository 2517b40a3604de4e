#pragma once

#include "TolvaCore/Import/FileDescriptor.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace Tolva {

// The files one import has put into the library folder and not yet written rows for, in a hidden file of
// its own inside the library folder: a first line naming the form, then one line each, percent-encoded
// so that any name (one with a line break too) is one line. A program stopped between storing a file and
// adding its song leaves the journal behind; the next launch imports what it names, so a file moved out
// of staging is never left without its song. A path is noted before the file is put there. Any thread
// may note paths: each line is one append to the file, which the kernel keeps whole, so the stores of
// many threads never wait on one another here.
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
    struct Pending {
        QStringList files;
        // False when the journal or one of its lines could not be read: it may name more.
        bool complete = true;
    };
    static Pending pendingFiles(const QString& libraryFolder, const QString& journal);

private:
    // The journal opened and its form line written, once, by the first path noted; none when that failed.
    const FileDescriptor* opened();

    QString libraryFolder_;
    QString path_;
    std::once_flag opening_;
    std::unique_ptr<FileDescriptor> file_;
};

} // namespace Tolva
