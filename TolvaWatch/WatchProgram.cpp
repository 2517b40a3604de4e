/*
 * Puts together the receiving side over one storage folder and sets it going. The database comes
 * first because the receiver and the store are both built on it, and the store also takes the
 * receiver's change signal. The constructor only builds the parts; start() loads the store and
 * activates the link.
 */
#include "WatchProgram.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "WatchTransfer/Link/WatchSocketLink.h"
#include "WatchTransfer/Watch/WatchLibraryReceiver.h"
#include "WatchTransfer/Watch/WatchLibraryStore.h"

#include "VeskKitCore/Console.h"

#include <QDir>

namespace Tolva {

WatchProgram::WatchProgram(const QString& storage, const QString& socketDirectory)
{
    const QDir folder(storage);
    database_ = LibraryDatabase::open(folder.filePath(QString::fromLatin1(LibraryDatabase::fileName)));
    link_ = std::make_shared<WatchSocketLink>(WatchSocketLink::Role::watch, socketDirectory,
                                              folder.filePath(QStringLiteral("Spool")),
                                              folder.filePath(QStringLiteral("Incoming")));
    receiver_ = std::make_unique<WatchLibraryReceiver>(link_, *database_, folder.filePath(QStringLiteral("Audio")));
    store_ = std::make_unique<WatchLibraryStore>(*database_, receiver_->libraryChanges());
}

// Defined here because the header only forward-declares the types its unique pointers must delete.
// Members go in reverse order, so the store and the receiver end before the database they were
// given.
WatchProgram::~WatchProgram() = default;

void WatchProgram::start()
{
    // The store is the connection's context, so the lambda cannot run once the store is gone.
    QObject::connect(&store_->changes(), &VeskKitCore::ChangeSignal::changed, store_.get(), [this] {
        VeskKitCore::printLine(QStringLiteral("TolvaWatch: holds %1 songs, %2 playlists")
                                   .arg(store_->songs().size())
                                   .arg(store_->playlists().size()));
    });
    // The signal is connected first so that a change announced by the load is printed, and the
    // link is activated last so that the store is loaded before it.
    store_->reload();
    link_->activate();
    VeskKitCore::printLine(QStringLiteral("TolvaWatch: ready"));
}

} // namespace Tolva
