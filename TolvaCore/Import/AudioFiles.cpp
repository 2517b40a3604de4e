#include "TolvaCore/Import/AudioFiles.h"

#include "TolvaCore/Import/FolderWalk.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace Tolva::AudioFiles {

namespace {

const QSet<QString>& knownExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("aac"),
        QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
        QStringLiteral("wav"), QStringLiteral("wave"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("aifc"), QStringLiteral("wma"), QStringLiteral("ape"), QStringLiteral("wv"),
        QStringLiteral("mpc"), QStringLiteral("caf"), QStringLiteral("mp2"), QStringLiteral("mka"),
        QStringLiteral("spx"), QStringLiteral("tta"), QStringLiteral("dsf"), QStringLiteral("alac"),
    };
    return extensions;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isInTrash(const QString& path)
{
    return path.contains(QStringLiteral("/.Trash"));
}

// Trash folders, and the program's own entries of a library folder met on the way (deliveries on their
// way in, half-done copies, journals): none is the user's to import.
bool isPassedOver(const char* name)
{
    return std::strncmp(name, ".Trash", 6) == 0 || std::strncmp(name, ".tolva-", 7) == 0;
}

void take(Listing& listing, const QString& path, bool throughLink)
{
    if (throughLink)
        listing.indirect.push_back(listing.files.size());
    listing.files.push_back(path);
}

// A file met directly (not through a link) is looked at by its name in its open folder: no path to walk.
std::optional<SizeAndTime> stampOf(const FolderWalk::Entry& entry)
{
    struct stat status {};
    if (entry.throughLink || ::fstatat(entry.folderDescriptor, entry.name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return SizeAndTime::of(status);
}

// False when a folder could not be listed; the rest is still walked.
bool walked(const QString& folder, FolderWalk::Rules rules, const FolderWalk::Visitor& visitor)
{
    const FolderWalk::Outcome outcome = FolderWalk::walk(folder, rules, visitor);
    if (!outcome.complete())
        qCWarning(Log::import).noquote() << "Some folders could not be listed:" << outcome.describe();
    return outcome.complete();
}

} // namespace

QStringList knownExtensionList()
{
    QStringList list(knownExtensions().begin(), knownExtensions().end());
    list.sort();
    return list;
}

bool isAudioFileName(const QString& name)
{
    const QString extension = extensionOf(name);
    if (extension.isEmpty())
        return false;
    if (knownExtensions().contains(extension))
        return true;
    static thread_local QMimeDatabase database;
    return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().startsWith(QStringLiteral("audio/"));
}

bool isAudioFile(const QString& path)
{
    // The name is the text after the last slash: every file of a walk asks.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (isAudioFileName(name))
        return true;
    if (!extensionOf(name).isEmpty())
        return false;
    static thread_local QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchContent).name().startsWith(QStringLiteral("audio/"));
}

std::optional<QString> placeholderTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix() != QStringLiteral("icloud"))
        return std::nullopt;
    const QString stem = info.completeBaseName();
    if (!stem.startsWith(u'.') || stem.size() < 2)
        return std::nullopt;
    return info.path() + u'/' + stem.mid(1);
}

Listing audioFilesIn(const QString& folder, bool includingPlaceholders, Stamps stamps)
{
    if (isInTrash(folder))
        return {};
    Listing listing;
    FolderWalk::Visitor visitor;
    visitor.folder = [](const FolderWalk::Entry& entry) { return !isPassedOver(entry.name); };
    visitor.file = [&](const FolderWalk::Entry& entry) {
        if (isPassedOver(entry.name))
            return;
        const QString path = QFile::decodeName(entry.path);
        if (includingPlaceholders) {
            if (const std::optional<QString> target = placeholderTarget(path)) {
                if (isAudioFileName(QFileInfo(*target).fileName())) {
                    listing.indirect.push_back(listing.files.size());
                    listing.files.push_back(*target);
                    if (stamps == Stamps::taken)
                        listing.stamps.emplace_back();
                }
                return;
            }
        }
        if (isAudioFile(path)) {
            take(listing, path, entry.throughLink);
            if (stamps == Stamps::taken)
                listing.stamps.push_back(stampOf(entry));
        }
    };
    listing.complete = walked(folder, FolderWalk::asGivenRules, visitor);
    return listing;
}

Listing audioFilesInLibraryFolder(const QString& folder)
{
    Listing listing;
    FolderWalk::Visitor visitor;
    visitor.file = [&](const FolderWalk::Entry& entry) {
        const QString path = QFile::decodeName(entry.path);
        if (isAudioFile(path))
            take(listing, path, entry.throughLink);
    };
    listing.complete = walked(folder, FolderWalk::libraryRules, visitor);
    return listing;
}

} // namespace Tolva::AudioFiles
