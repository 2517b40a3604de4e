// Dates and song paths as the library database stores them: a stored date reads back as the same
// instant and text, and a stored relative name never resolves outside the music folder; the row's own
// resolution agrees with the listings'.
#include "fuzz/FuzzCheck.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/StoredDate.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include <QCoreApplication>
#include <QDir>

#include <cstring>

using namespace Tolva;

namespace {

QString folder; // the music folder the provider answers

void checkDate(const QString& text, const QByteArray& bytes)
{
    const std::optional<QDateTime> parsed = StoredDate::parse(text);
    FUZZ_CHECK(StoredDate::parse(bytes.constData(), std::size_t(bytes.size())) ==
               StoredDate::parse(QString::fromUtf8(bytes)));
    if (parsed) {
        FUZZ_CHECK(parsed->isValid() && parsed->timeSpec() == Qt::UTC);
        const QString written = StoredDate::text(*parsed);
        FUZZ_CHECK(written.size() == 23);
        FUZZ_CHECK(StoredDate::parse(written) == parsed);
        FUZZ_CHECK(StoredDate::text(*StoredDate::parse(written)) == written);
    }
    if (bytes.size() >= 8) {
        qint64 milliseconds = 0;
        std::memcpy(&milliseconds, bytes.constData(), sizeof milliseconds);
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
        if (instant.isValid() && instant.date().year() >= 1 && instant.date().year() <= 9999)
            FUZZ_CHECK(StoredDate::parse(StoredDate::text(instant)) == instant);
    }
}

bool hasUnsafeComponent(const QString& name)
{
    return name.startsWith(u'/') || name.contains(QChar(u'\0')) ||
           name.split(u'/').contains(QStringLiteral(".."));
}

bool isInside(const QString& root, const QUrl& url)
{
    FUZZ_CHECK(url.isLocalFile());
    const QString path = url.toLocalFile();
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return path.size() > prefix.size() && path.startsWith(prefix) && QDir::cleanPath(path) == path;
}

void checkPath(const QString& folderText, const QString& name)
{
    folder = QDir::cleanPath(QStringLiteral("/") + folderText);
    const QString stored = QStringLiteral("file:///stored/elsewhere.mp3");

    const std::optional<QUrl> inFolder = StoredSongURL::fileInFolder(folder, name);
    if (hasUnsafeComponent(name))
        FUZZ_CHECK(!inFolder);
    if (inFolder) {
        FUZZ_CHECK(isInside(folder, *inFolder));
        const std::optional<QString> relative = StoredSongURL::relativePath(folder, *inFolder);
        FUZZ_CHECK(relative.has_value());
        FUZZ_CHECK(StoredSongURL::fileInFolder(folder, *relative) == inFolder);
    }

    // With the folder as the music folder, a row and a listing resolve a relative name alike.
    if (!name.isEmpty() && !name.contains(QStringLiteral("://"))) {
        const std::optional<QString> folderPath = StoredSongURL::musicFolderPath();
        FUZZ_CHECK(folderPath == folder);
        const std::optional<QUrl> listed = StoredSongURL::resolve(folderPath, false, name, stored);
        FUZZ_CHECK(listed == inFolder);
        FUZZ_CHECK(SongRecord::resolvedAssetURL(name, stored) == listed);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    KernelStorage::setMusicFolderProvider([] { return std::optional<QUrl>(QUrl::fromLocalFile(folder)); });
    return 0;
}

// The text is a date; split at its first line break it is also a folder and a relative name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = FuzzInput::text(data, size);
    checkDate(text, FuzzInput::bytes(data, size));
    const qsizetype split = text.indexOf(u'\n');
    checkPath(split < 0 ? QString() : text.left(split), split < 0 ? text : text.mid(split + 1));
    return 0;
}
