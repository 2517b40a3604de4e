#include "TolvaCore/Import/AudioFiles.h"

#include "TolvaCore/Import/FolderWalk.h"
#include "TolvaCore/Import/ImportJournal.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Metadata/StagedCopyName.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace Tolva::AudioFiles {

namespace {

// Lower case, without dots.
constexpr std::array<std::string_view, 24> knownExtensionNames{
    "mp3", "m4a", "m4b", "aac", "flac", "ogg", "oga", "opus", "wav", "wave", "aif", "aiff",
    "aifc", "wma", "ape", "wv", "mpc", "caf", "mp2", "mka", "spx", "tta", "dsf", "alac",
};

const QSet<QString>& knownExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> made;
        for (const std::string_view extension : knownExtensionNames)
            made.insert(QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size())));
        return made;
    }();
    return extensions;
}

// A name as listed, judged by its bytes: every file of a walk asks, and most are audio by a known
// extension, so no text is made for the question.
bool hasKnownExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    char lower[4];
    std::size_t length = 0;
    for (const char* at = dot + 1; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (length == sizeof lower || byte >= 0x80)
            return false;
        lower[length++] = static_cast<char>(std::tolower(byte));
    }
    const std::string_view extension(lower, length);
    return std::find(knownExtensionNames.begin(), knownExtensionNames.end(), extension) != knownExtensionNames.end();
}

bool endsWith(const char* name, std::string_view ending)
{
    const std::size_t length = std::strlen(name);
    return length >= ending.size() && std::string_view(name + length - ending.size(), ending.size()) == ending;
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

bool isTrashName(const char* name)
{
    return std::strncmp(name, ".Trash", 6) == 0;
}

// The program's own files met on the way (half-done copies and journals in the library folder, a tag
// write's staged copy beside a song), known by their whole form: a user's file that merely starts with
// the same letters is the user's.
bool isOwnFile(const char* name)
{
    const std::string_view text(name);
    return text.starts_with(ImportPaths::partialPrefix) || text.starts_with(ImportJournal::filePrefix)
           || StagedCopyName::matches(text);
}

// The library folder's own delivery folder, known by its place: a user's folder of the same name
// elsewhere is walked like any other.
class OwnFolders {
public:
    OwnFolders()
    {
        if (const std::optional<QString> library = ImportPaths::libraryFolder())
            received_ = ImportPaths::resolved(ImportPaths::stagingFolder(*library, ImportPaths::receivedName));
    }
    bool contains(const FolderWalk::Entry& entry) const
    {
        return !received_.isEmpty() && std::strcmp(entry.name, ImportPaths::receivedName) == 0
               && ImportPaths::resolved(QFile::decodeName(entry.path)) == received_;
    }

private:
    QString received_;
};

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
    const OwnFolders own;
    visitor.folder = [&own](const FolderWalk::Entry& entry) { return !isTrashName(entry.name) && !own.contains(entry); };
    visitor.file = [&](const FolderWalk::Entry& entry) {
        if (isTrashName(entry.name) || isOwnFile(entry.name))
            return;
        const QString path = QFile::decodeName(entry.path);
        const auto keep = [&] {
            take(listing, path, entry.throughLink);
            if (stamps == Stamps::taken)
                listing.stamps.push_back(stampOf(entry));
        };
        // Most files: audio by their extension's bytes, and no placeholder.
        if (hasKnownExtension(entry.name)) {
            keep();
            return;
        }
        if (includingPlaceholders && endsWith(entry.name, ".icloud")) {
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
        if (isAudioFile(path))
            keep();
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
        if (hasKnownExtension(entry.name) || isAudioFile(path))
            take(listing, path, entry.throughLink);
    };
    listing.complete = walked(folder, FolderWalk::libraryRules, visitor);
    return listing;
}

} // namespace Tolva::AudioFiles
