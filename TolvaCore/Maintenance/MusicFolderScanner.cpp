/*
 * Finds the audio files under the music folder and supplies the file times that maintenance passes
 * compare. The walk tests each raw name first and decodes it for the full test only when the bytes
 * cannot settle the matter. Times are whole milliseconds throughout, so walk times, listed times
 * and clock readings can be compared directly. For ImportInFlight, a caller reads the clock before
 * the walk, sets the end after it, and then asks about each listed path with its change time.
 */
#include "TolvaCore/Maintenance/MusicFolderScanner.h"

#include "TolvaCore/Import/FolderWalk.h"
#include "TolvaCore/Import/ImportPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cctype>
#include <limits>
#include <optional>
#include <string_view>
#include <stdexcept>

#include <sys/stat.h>
#include <time.h>

namespace Tolva::MusicFolderScanner {

bool isAudioName(const QString& name)
{
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("m4p"), QStringLiteral("mp4"),
        QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("aifc"), QStringLiteral("caf"), QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
        QStringLiteral("wma"), QStringLiteral("ape"), QStringLiteral("wv"), QStringLiteral("mpc"), QStringLiteral("alac"),
        QStringLiteral("dsf"), QStringLiteral("dff"), QStringLiteral("mp2"), QStringLiteral("amr"), QStringLiteral("ac3")};
    static const QStringList ignoredSuffixes{QStringLiteral(".tmp"), QStringLiteral(".download"), QStringLiteral(".part"),
                                             QStringLiteral(".crdownload")};
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('~')))
        return false;
    for (const QString& suffix : ignoredSuffixes)
        if (name.endsWith(suffix))
            return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The last dot decides: "Track.01.FLAC" gives "flac" and passes. A name without a dot gives -1
    // and is refused.
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

namespace {

// The same test on the raw name, for the names whose extension is plain ASCII (every audio extension
// is); none when only the full test can tell.
std::optional<bool> isAudioNameBytes(const char* name)
{
    // This list must match the one in isAudioName: a definite answer here is final, so an
    // extension added only there would be refused before the full test could see it.
    static constexpr const char* extensions[] = {"mp3", "m4a", "m4b", "m4p", "mp4", "aac", "flac", "wav", "aif",
                                                 "aiff", "aifc", "caf", "ogg", "oga", "opus", "wma", "ape", "wv",
                                                 "mpc", "alac", "dsf", "dff", "mp2", "amr", "ac3"};
    const std::string_view text(name);
    if (text.empty() || text.front() == '.' || text.front() == '~')
        return false;
    for (const std::string_view suffix : {".tmp", ".download", ".part", ".crdownload"})
        if (text.ends_with(suffix))
            return false;
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    // The longest known extension has four characters. "a.flac" leaves 6 - 1 - 1 = 4 bytes and is
    // settled here; anything longer goes to the full test, which also keeps the buffer below from
    // overflowing.
    if (text.size() - dot - 1 > 4)
        return std::nullopt;
    // Four characters and a terminator; the zero fill ends shorter extensions too.
    char lower[5] = {};
    for (std::size_t index = dot + 1; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        // A byte outside ASCII is part of an encoded character, which cannot be lowercased on its
        // own, so the decoded name has to decide.
        if (byte >= 0x80)
            return std::nullopt;
        lower[index - dot - 1] = static_cast<char>(std::tolower(byte));
    }
    for (const char* extension : extensions)
        if (std::string_view(lower) == extension)
            return true;
    return false;
}

} // namespace

namespace {

// Drops the part below a millisecond: 12 s and 345678901 ns become 12345.
qint64 stampMilliseconds(const timespec& time)
{
    return static_cast<qint64>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

} // namespace

std::vector<QString> enumerateAudioFiles(const QString& folder, std::vector<qint64>* modificationTimes,
                                         std::vector<qint64>* changeTimes)
{
    std::vector<QString> files;
    FolderWalk::Visitor visitor;
    visitor.file = [&](const FolderWalk::Entry& entry) {
        const std::optional<bool> audio = isAudioNameBytes(entry.name);
        if (!(audio ? *audio : isAudioName(QFile::decodeName(entry.name))))
            return;
        if (modificationTimes || changeTimes) {
            // Relative to the open folder, which spares the kernel a walk of the whole path per file.
            struct stat file {};
            // With flags 0 a symbolic link is followed, so the times are those of its target.
            // Returning on failure before anything is appended keeps the time vectors in step with
            // the files.
            if (::fstatat(entry.folderDescriptor, entry.name, &file, 0) != 0)
                return;
            if (modificationTimes)
                modificationTimes->push_back(stampMilliseconds(file.st_mtim));
            if (changeTimes)
                changeTimes->push_back(stampMilliseconds(file.st_ctim));
        }
        files.push_back(QFile::decodeName(entry.path));
    };
    const FolderWalk::Outcome outcome = FolderWalk::walk(folder, FolderWalk::libraryRules, visitor);
    // An incomplete walk discards the partial list; the time vectors may already hold entries by
    // then, so a caller that catches this must not use them.
    if (!outcome.complete())
        throw std::runtime_error("the music folder cannot be listed: " + outcome.describe().toStdString());
    return files;
}

// Until setWalkEnd is called the end is the largest value, so every change after the start counts
// as in flight.
ImportInFlight::ImportInFlight(const QString& libraryFolder, qint64 walkStartMilliseconds)
    : walkStart_(walkStartMilliseconds), walkEnd_(std::numeric_limits<qint64>::max())
{
    // Spelled as the walk spells the paths it lists: the folder as given, without trailing slashes.
    QString base = libraryFolder;
    // Stops at one character so that the root folder "/" keeps its slash.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    if (!base.endsWith(u'/'))
        base += u'/';
    // The closing slash limits the match to what lies inside the inbox; a sibling whose name
    // merely begins the same way does not match.
    inboxPrefix_ = base + QLatin1String(ImportPaths::inboxName) + u'/';
}

// With a walk from 1000 to 5000, change times 1001 and 5000 are excluded, while 1000 and 5001 are
// not. A path in the inbox is excluded whatever its time.
bool ImportInFlight::excludes(const QString& listedPath, qint64 changeTimeMilliseconds) const
{
    // Within the start's own millisecond a file counts as placed before: what the pass just met is read.
    return (changeTimeMilliseconds > walkStart_ && changeTimeMilliseconds <= walkEnd_) || listedPath.startsWith(inboxPrefix_);
}

qint64 fileClockNowMilliseconds()
{
    // The coarse clock stamps files; it never runs ahead of this one, so a file placed before the
    // walk began never reads as placed after it.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return stampMilliseconds(now);
}

bool modifiedSince(const QString& path, const QDateTime& since)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    // The comparison is strict, so a change within the same millisecond as `since` does not count.
    return stampMilliseconds(status.st_mtim) > since.toMSecsSinceEpoch();
}

QString resolved(const QString& path)
{
    // Qt returns an empty canonical path for a file that does not exist, hence the fallback.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace Tolva::MusicFolderScanner
