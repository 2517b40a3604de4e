/*
 * Resolves paths through symbolic links, decides whether they lie in the library or its staging
 * folders, and makes file names from tag text. The containment checks bring both sides through
 * resolved() before comparing them as text, so two spellings of one place compare equal. No state
 * is kept between calls.
 */
#include "TolvaCore/Import/ImportPaths.h"

#include "TolvaKernel/KernelStorage.h"

#include <QDir>
#include <QFileInfo>

namespace Tolva::ImportPaths {

namespace {

// Counted in bytes of UTF-8, not in characters.
constexpr int componentByteLimit = 255;

// Adds whole characters while they fit: "aéé" with a limit of 4 takes 1 byte, then 2, and stops
// before the last two, giving "aé".
QString cutToBytes(const QString& text, int limit)
{
    if (text.toUtf8().size() <= limit)
        return text;
    QString result;
    int bytes = 0;
    for (qsizetype index = 0; index < text.size();) {
        // A surrogate pair is one character and is taken or dropped together; half of it would not
        // encode to valid UTF-8.
        const qsizetype length = (text.at(index).isHighSurrogate() && index + 1 < text.size()) ? 2 : 1;
        const QString unit = text.mid(index, length);
        const int unitBytes = static_cast<int>(unit.toUtf8().size());
        if (bytes + unitBytes > limit)
            break;
        result += unit;
        bytes += unitBytes;
        index += length;
    }
    return result;
}

QString cleanedText(QString text)
{
    // A line break in a file name splits it in every list of names (journals, playlists, shell output).
    text.removeIf([](QChar character) { return character.category() == QChar::Other_Control; });
    // Replaced one for one, so "AC/DC: Live" becomes "AC_DC_ Live" and no slash is left to split
    // the component.
    for (QChar& character : text) {
        if (character == u':' || character == u'/' || character == u'\\')
            character = u'_';
    }
    return text;
}

} // namespace

std::optional<QString> libraryFolder()
{
    const std::optional<QUrl> url = KernelStorage::musicFolderURL();
    if (!url || !url->isLocalFile())
        return std::nullopt;
    return resolved(url->toLocalFile());
}

// Climbs from the full path to the nearest part that exists, resolves that and puts the rest back.
// With "/link" leading to "/data" and no "new" in it, "/link/new/a.mp3" becomes "/data/new/a.mp3".
QString resolved(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString existing = clean;
    QString rest;
    while (!existing.isEmpty() && existing != QStringLiteral("/")) {
        const QFileInfo info(existing);
        // exists() is false for a broken link, so links are asked for separately; the climb stops
        // there and the cleaned path is returned unresolved, instead of treating the link as a
        // missing name.
        if (info.exists() || info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + rest);
            break;
        }
        const qsizetype slash = existing.lastIndexOf(u'/');
        rest = existing.mid(slash) + rest;
        existing = slash <= 0 ? QStringLiteral("/") : existing.left(slash);
    }
    return clean;
}

bool isInside(const QString& folder, const QString& path)
{
    // The closing slash also means the folder itself does not count as inside.
    QString base = resolved(folder);
    if (!base.endsWith(u'/'))
        base += u'/';
    return resolved(path).startsWith(base);
}

QString stagingFolder(const QString& libraryFolder, const char* name)
{
    return QDir::cleanPath(libraryFolder + u'/' + QString::fromUtf8(name));
}

bool isStagingPath(const QString& libraryFolder, const QString& path)
{
    const QString target = resolved(path);
    for (const char* name : {inboxName, receivedName}) {
        const QString staging = resolved(stagingFolder(libraryFolder, name));
        // Unlike isInside(), the staging folder itself counts too.
        if (target == staging || target.startsWith(staging + u'/'))
            return true;
    }
    return false;
}

bool isStagingPath(const QString& path)
{
    const std::optional<QString> folder = libraryFolder();
    return folder && isStagingPath(*folder, path);
}

QString relativePath(const QString& folder, const QString& path)
{
    // Textually below the folder already (the importer's own paths): nothing to resolve.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    // "/music/../x" begins with "/music/" yet lies outside it, so a path with such parts takes the
    // slower way through resolved().
    if (path.startsWith(prefix) && !path.contains(QStringLiteral("/../")) && !path.contains(QStringLiteral("/./"))
        && !path.contains(QStringLiteral("//")))
        return path.mid(prefix.size());
    QString base = resolved(folder);
    if (!base.endsWith(u'/'))
        base += u'/';
    const QString target = resolved(path);
    if (target.startsWith(base))
        return target.mid(base.size());
    return QFileInfo(path).fileName();
}

QString sanitizedComponent(const QString& text, const QString& extension)
{
    QString name = cleanedText(text);
    const QString suffix = extension.isEmpty() ? QString() : u'.' + cleanedText(extension);
    // Cleared here so that ".." ends as a single "_"; the loop below turns each leading dot into
    // its own, as in "..a" to "__a".
    if (name == QStringLiteral(".") || name == QStringLiteral(".."))
        name.clear();
    for (QChar& character : name) {
        if (character != u'.')
            break;
        character = u'_';
    }
    if (name.isEmpty())
        name = QStringLiteral("_");
    const int suffixBytes = static_cast<int>(suffix.toUtf8().size());
    // An extension that fills the limit alone leaves no room for the name, so the joined text is
    // cut at its end.
    if (suffixBytes >= componentByteLimit)
        return cutToBytes(name + suffix, componentByteLimit);
    // The name gives way to the extension: "mp3" makes a suffix of 4 bytes and leaves 251 for the
    // name.
    return cutToBytes(name, componentByteLimit - suffixBytes) + suffix;
}

} // namespace Tolva::ImportPaths
