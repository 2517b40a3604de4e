/*
 * Turns the bytes of an M3U playlist into entries and finds the files their locations name. read()
 * chains the steps: load the file, decode() the bytes, parse() the text, with an exception for a
 * failed read or an undecodable text. parse() does not look at the disk; resolve() is a separate
 * call that does, so entries for missing files survive parsing. It answers only existing files, as
 * cleaned absolute paths.
 */
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <cmath>

namespace Tolva::PlaylistFileReader {

namespace {

// Windows-1252 at 0x80-0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<QString> decodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        char16_t unit = byte;
        // Outside 0x80-0x9F the code page agrees with Latin-1, so the byte is the code point. 0x80
        // becomes U+20AC through the table, while 0x81 has no character and fails the whole text.
        if (byte >= 0x80 && byte < 0xA0) {
            unit = cp1252High[byte - 0x80];
            if (unit == 0)
                return std::nullopt;
        }
        text[i] = QChar(unit);
    }
    return text;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The seconds before the comma of "#EXTINF:"; attributes may follow the number after a blank.
double extinfDuration(QStringView head)
{
    // Only the text up to the first blank is read as a number: "215 key=value" gives 215. A
    // negative, infinite or unreadable number gives -1.
    head = head.trimmed();
    qsizetype end = 0;
    while (end < head.size() && !head[end].isSpace())
        ++end;
    bool ok = false;
    const double seconds = head.first(end).toDouble(&ok);
    return ok && std::isfinite(seconds) && seconds >= 0 ? seconds : -1;
}

std::optional<QString> existingFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return QDir::cleanPath(info.absoluteFilePath());
}

std::optional<QString> under(const QString& folder, const QString& relative)
{
    // QDir("") means the working directory, so an unset folder must stop here.
    if (folder.isEmpty())
        return std::nullopt;
    return existingFile(QDir(folder).filePath(relative));
}

} // namespace

std::optional<QString> decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    // Assigning to a QString runs the conversion; hasError() means nothing before that.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

std::vector<PlaylistFileEntry> read(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw PlaylistFileError(PlaylistFileErrorCode::unreadable,
                                QStringLiteral("Failed to read playlist at %1").arg(filePath));
    const QByteArray bytes = file.readAll();
    // readAll() reports a failure only through error(); without this test a partial read would
    // pass as a shorter playlist.
    if (file.error() != QFileDevice::NoError)
        throw PlaylistFileError(PlaylistFileErrorCode::unreadable,
                                QStringLiteral("Failed to read playlist at %1").arg(filePath));
    const std::optional<QString> text = decode(bytes);
    if (!text)
        throw PlaylistFileError(PlaylistFileErrorCode::undecodable,
                                QStringLiteral("Undecodable playlist at %1").arg(filePath));
    return parse(*text);
}

std::vector<PlaylistFileEntry> parse(const QString& text)
{
    std::vector<PlaylistFileEntry> entries;
    std::optional<QString> pendingInfo;
    double pendingDuration = -1;
    static const QString extinf = QStringLiteral("#EXTINF:");

    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineBreak(text[end]))
            ++end;
        // A CRLF pair counts as two breaks; the empty line between them is skipped below.
        QString line = text.mid(start, end - start).trimmed();
        line.remove(QChar(0xFEFF));
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const qsizetype comma = line.indexOf(QLatin1Char(','));
            if (line.startsWith(extinf) && comma >= 0) {
                pendingInfo = line.mid(comma + 1).trimmed();
                // For "#EXTINF:215,A - B" the comma is at 11, so the slice is the 3 characters
                // from 8, "215". The prefix holds no comma, so the length cannot be negative.
                pendingDuration = extinfDuration(QStringView(line).sliced(extinf.size(), comma - extinf.size()));
            }
            continue;
        }
        entries.push_back({line, pendingInfo, pendingDuration});
        // An info line describes one location only, so the next one must not inherit it.
        pendingInfo.reset();
        pendingDuration = -1;
    }
    if (pendingInfo)
        entries.push_back({std::nullopt, pendingInfo, pendingDuration});
    return entries;
}

std::optional<QString> resolve(const QString& location, const QString& playlistFolder,
                               const QString& musicFolder)
{
    // Two letters at least, so that a drive letter ("C:") is not taken for a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(location).hasMatch()) {
        const QUrl url(location);
        if (!url.isLocalFile())
            return std::nullopt;
        return existingFile(url.toLocalFile());
    }
    QString path = location;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/'))) {
        // "/Albums/a.flac" is tried as it stands, then as "Albums/a.flac" in the music folder.
        if (auto found = existingFile(path))
            return found;
        return under(musicFolder, path.mid(1));
    }
    if (auto found = under(playlistFolder, path))
        return found;
    return under(musicFolder, path);
}

} // namespace Tolva::PlaylistFileReader
