/*
 * Builds M3U text and the location lines and file names that go with it. locationFor() chooses
 * between a relative path, an absolute path and a "file:" URL. text() writes that result
 * untouched, so locations must be prepared first, while titles are flattened to one line by text()
 * itself. Nothing here touches the disk.
 */
#include "TolvaCore/PlaylistFiles/PlaylistFileWriter.h"

#include <QDir>
#include <QUrl>

#include <cmath>

namespace Tolva::PlaylistFileWriter {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (isLineBreak(c))
            c = QLatin1Char(' ');
    }
    return text;
}

// What the reader would not give back as written: line breaks and byte-order marks anywhere, blanks
// at the end (lines are trimmed).
bool needsUrl(const QString& path)
{
    for (QChar c : path) {
        if (isLineBreak(c) || c == QChar(0xFEFF))
            return true;
    }
    return !path.isEmpty() && path.back().isSpace();
}

} // namespace

long long extinfSeconds(double duration)
{
    // The upper bound lies under the largest long long, about 9.22e18, so the cast stays defined.
    // The fraction is cut: 215.9 gives 215.
    if (!std::isfinite(duration) || duration < 0 || duration >= 9.0e18)
        return -1;
    return static_cast<long long>(duration);
}

QString text(const std::vector<Item>& items)
{
    QString out = QStringLiteral("#EXTM3U\n");
    for (const Item& item : items) {
        out += QStringLiteral("#EXTINF:%1,").arg(extinfSeconds(item.duration));
        out += oneLine(item.title);
        out += QLatin1Char('\n');
        out += item.location;
        out += QLatin1Char('\n');
    }
    return out;
}

QString locationFor(const QString& filePath, const QString& musicFolder)
{
    const QString path = QDir::cleanPath(filePath);
    if (needsUrl(path))
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    const QString folder = musicFolder.isEmpty() ? QString() : QDir::cleanPath(musicFolder);
    // The added slash keeps "/music2/a.flac" from counting as inside "/music". For
    // "/music/A/b.flac" the line becomes "A/b.flac".
    if (folder.isEmpty() || !path.startsWith(folder + QLatin1Char('/')) || folder == QStringLiteral("/"))
        return path;
    // cleanPath() left no trailing slash, so something follows the folder's slash and front()
    // below has a character to read.
    const QString relative = path.mid(folder.size() + 1);
    // A leading "#" reads as a comment, a leading blank is trimmed, and "name:" reads as a URL scheme.
    if (relative.startsWith(QLatin1Char('#')) || relative.front().isSpace() ||
        relative.contains(QLatin1Char(':')))
        return QStringLiteral("./") + relative;
    return relative;
}

QString safeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F ||
            isLineBreak(c))
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    // Runs after the replacement: "../x" is ".._x" by now and ends as "_x".
    while (!safe.isEmpty() && (safe.front() == QLatin1Char('.') || safe.front().isSpace()))
        safe.remove(0, 1);
    constexpr qsizetype maxLength = 120;
    if (safe.size() > maxLength) {
        qsizetype cut = maxLength;
        // Cutting after a high surrogate would leave half a character, so such a name ends one
        // unit earlier, at 119.
        if (safe[cut - 1].isHighSurrogate())
            --cut;
        safe.truncate(cut);
    }
    if (safe.trimmed().isEmpty())
        return QStringLiteral("playlist");
    return safe;
}

} // namespace Tolva::PlaylistFileWriter
