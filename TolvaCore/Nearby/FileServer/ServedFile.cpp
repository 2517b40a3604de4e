/*
 * Turns the path of a download request into a file inside the library folder, with its size and
 * content type, or into a reason for refusing it. The text is decoded and checked first, then
 * looked up below the library folder and, failing that, as an absolute path. Both ways end at the
 * same containment check on the resolved path.
 */
#include "TolvaCore/Nearby/FileServer/ServedFile.h"

#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Nearby/FileServer/HttpRequestHead.h"

#include <QFileInfo>
#include <QHash>

namespace Tolva::FileServer {

QString mimeTypeForExtension(const QString& extension)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},  {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},   {QStringLiteral("aif"), QStringLiteral("audio/aiff")},
        {QStringLiteral("aiff"), QStringLiteral("audio/aiff")}, {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("flac"), QStringLiteral("audio/flac")}, {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("wma"), QStringLiteral("audio/x-ms-wma")}, {QStringLiteral("alac"), QStringLiteral("audio/mp4")},
    };
    return types.value(extension.toLower(), QStringLiteral("application/octet-stream"));
}

ServedFileLookup findServedFile(const QString& encodedPath, const std::optional<QString>& libraryFolder)
{
    using Refusal = ServedFile::Refusal;
    // Decoding comes before the checks, so "%2e%2e" is tested as "..".
    const std::optional<QString> decoded = decodeUtf8(QByteArray::fromPercentEncoding(encodedPath.toUtf8()));
    if (!decoded || decoded->contains(QStringLiteral("..")) || decoded->contains(QChar(u'\0')) || decoded->startsWith(u'/'))
        return {std::nullopt, Refusal::badPath};
    if (!libraryFolder)
        return {std::nullopt, Refusal::noLibrary};
    QFileInfo info(*libraryFolder + u'/' + *decoded);
    QString resolved = info.canonicalFilePath();
    // A nearby device names a song of this library by its whole path (without the leading "/"), as this
    // library told it; that too is served only from inside the library folder.
    if (resolved.isEmpty() || !info.isFile()) {
        // "music/a.mp3" is tried here as "/music/a.mp3".
        info = QFileInfo(u'/' + *decoded);
        resolved = info.canonicalFilePath();
    }
    // The resolved path is compared, so a link in the library that points outside it is refused.
    if (resolved.isEmpty() || !info.isFile() || !ImportPaths::isInside(*libraryFolder, resolved))
        return {std::nullopt, Refusal::missing};
    const QFileInfo target(resolved);
    // The type follows the requested name, not the link's target. The refusal has no meaning when
    // a file is present.
    return {ServedFile{resolved, static_cast<quint64>(target.size()), mimeTypeForExtension(info.suffix())}, Refusal::missing};
}

} // namespace Tolva::FileServer
