#include "TolvaCore/Import/LibraryFolderOrganizer.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/ImportShortfall.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"

#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace Tolva {

namespace {

struct Move {
    QString from;
    QString to;
};

// Moves the batch's files, then re-keys their songs; a failed re-key puts the files back.
void commitBatch(Library& library, const QString& folder, std::vector<Move>& moves, LibraryFolderOrganizer::Result& result)
{
    if (moves.empty())
        return;
    std::vector<std::pair<QString, QString>> pairs;
    for (const Move& move : moves)
        pairs.emplace_back(ImportPaths::relativePath(folder, move.from), ImportPaths::relativePath(folder, move.to));
    try {
        result.rekeyed += library.mirror().rekeyOrganizedSongs(pairs);
        result.moved += static_cast<int>(moves.size());
    } catch (const std::exception& error) {
        qCWarning(Log::import) << "Organising stopped: moved songs could not follow their files:" << error.what();
        for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
            if (std::rename(QFile::encodeName(move->to).constData(), QFile::encodeName(move->from).constData()) != 0)
                qCWarning(Log::import).noquote() << "Could not put back" << move->from << "from" << move->to;
        }
        result.failed += static_cast<int>(moves.size());
        for (const Move& move : moves)
            result.unmoved << move.from;
        result.failure = QString::fromUtf8(error.what());
    }
    moves.clear();
}

} // namespace

std::optional<Notice> LibraryFolderOrganizer::Result::notice() const
{
    if (failed == 0 && !failure)
        return std::nullopt;
    QStringList detail;
    if (failure)
        detail << *failure;
    if (!unmoved.isEmpty()) {
        QStringList names;
        for (qsizetype index = 0; index < unmoved.size() && index < ImportShortfall::namesShown; ++index)
            names << QFileInfo(unmoved[index]).fileName();
        if (unmoved.size() > ImportShortfall::namesShown)
            names << VeskKitCore::localizedString(QStringLiteral("Import.Incomplete.More"), QStringLiteral("Import"))
                         .arg(unmoved.size() - ImportShortfall::namesShown);
        detail << VeskKitCore::localizedString(QStringLiteral("Import.Organize.Unmoved"), QStringLiteral("Import"))
                      .arg(unmoved.size())
               << names.join(QStringLiteral(", "));
    }
    return Notice{Notice::Kind::writeFailed,
                  VeskKitCore::localizedString(QStringLiteral("Import.Organize.Incomplete"), QStringLiteral("Import")),
                  detail.join(u'\n')};
}

LibraryFolderOrganizer::LibraryFolderOrganizer(std::weak_ptr<Library> library, ConcurrentSongDataExtractor& extractor)
    : library_(std::move(library)), extractor_(extractor)
{
}

LibraryFolderOrganizer::Result LibraryFolderOrganizer::organize()
{
    Result result;
    const std::shared_ptr<Library> library = library_.lock();
    const std::optional<QString> folder = ImportPaths::libraryFolder();
    if (!library || !folder || !QFileInfo(*folder).isDir()) {
        result.failure = QStringLiteral("There is no library folder.");
        return result;
    }
    const FileStore store(*folder);
    std::vector<Move> batch;
    // `resolvedPath`: the record's file, resolved once by the caller.
    auto place = [&](const SongDataContainer& record, const QString& resolvedPath) {
        const QString path = record.assetURL.toLocalFile();
        const QString destination = store.organizedPath(record);
        if (resolvedPath == destination || resolvedPath == ImportPaths::resolved(destination))
            return;
        const std::optional<QString> stored = store.store(path, destination);
        if (!stored) {
            ++result.failed;
            result.unmoved << path;
            return;
        }
        if (*stored != path)
            batch.push_back({path, *stored});
        if (static_cast<int>(batch.size()) >= rekeyBatchSize)
            commitBatch(*library, store.libraryFolder(), batch, result);
    };

    for (const SongPtr& song : library->lookups().cachedDatabaseSongs(true)) {
        const QUrl url = song->assetUrl();
        if (song->isSystemLibraryItem() || !url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile())
            continue;
        const QString resolved = ImportPaths::resolved(path);
        if (store.isInsideLibrary(resolved) && !store.isStaging(resolved))
            place(SongDataContainer(*song), resolved);
    }
    commitBatch(*library, store.libraryFolder(), batch, result);

    // Files no song describes yet: placed by their own tags. A file reached through a link is taken
    // once, and only when it lies inside the library folder: one outside is the user's to keep.
    const QString artists = store.libraryFolder() + QStringLiteral("/Artists/");
    QStringList unplaced;
    QSet<QString> seen;
    for (const QString& path : AudioFiles::audioFilesInLibraryFolder(store.libraryFolder()).files) {
        const QString resolved = ImportPaths::resolved(path);
        if (store.isInsideLibrary(resolved) && !resolved.startsWith(artists) && !store.isStaging(resolved)
            && !seen.contains(resolved)) {
            seen.insert(resolved);
            unplaced << path;
        }
    }
    // Read many at once; files that cannot be read stay where they are.
    for (const SongDataContainer& record : extractor_.extractSongData(unplaced).records)
        place(record, ImportPaths::resolved(record.assetURL.toLocalFile()));
    commitBatch(*library, store.libraryFolder(), batch, result);
    FileStore::removeEmptyFolders(store.libraryFolder() + QStringLiteral("/Artists"));
    return result;
}

} // namespace Tolva
