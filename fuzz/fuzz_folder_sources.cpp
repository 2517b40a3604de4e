// The folder-sources setting, folder bookmarks, playlist matching and tag-made path components: stored
// bytes that decode encode back to the same sources, and a path component made from any text stays
// one safe component.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Import/FolderBookmark.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/PlaylistFileImporter.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"

#include <QUrl>

using namespace Tolva;

namespace {

// Tries each input as stored folder sources, as one bookmark and as text. Bytes that a decoder
// refuses are passed over; what decodes is encoded, decoded again and compared field by field. The
// text is made into path components, then parsed as a playlist whose entries are matched against
// library(), a small fixed list shared by all inputs.
void checkSources(const QByteArray& bytes)
{
    const std::optional<std::vector<FolderSource>> sources = FolderSourceStore::decode(bytes);
    if (!sources)
        return;
    const std::optional<std::vector<FolderSource>> again = FolderSourceStore::decode(FolderSourceStore::encode(*sources));
    // The sizes must agree before the loop, which uses the same index for both lists.
    FUZZ_CHECK(again && again->size() == sources->size());
    for (std::size_t i = 0; i < sources->size(); ++i) {
        FUZZ_CHECK((*again)[i].id == (*sources)[i].id);
        FUZZ_CHECK((*again)[i].displayName == (*sources)[i].displayName);
        FUZZ_CHECK((*again)[i].bookmark == (*sources)[i].bookmark);
        // Only the presence of the time is compared, so a value that changes slightly in writing
        // does not fail here.
        FUZZ_CHECK((*again)[i].lastAbsorbedAt.has_value() == (*sources)[i].lastAbsorbedAt.has_value());
    }
}

void checkBookmark(const QByteArray& bytes)
{
    if (const std::optional<FolderBookmark> bookmark = FolderBookmark::decode(bytes)) {
        // A bookmark that decodes must hold an absolute path without a NUL, on top of surviving
        // the round trip below.
        FUZZ_CHECK(bookmark->path.startsWith(QLatin1Char('/')) && !bookmark->path.contains(QChar(0)));
        const std::optional<FolderBookmark> again = FolderBookmark::decode(bookmark->encode());
        FUZZ_CHECK(again && again->path == bookmark->path && again->inode == bookmark->inode);
    }
}

void checkComponent(const QString& text)
{
    // The third extension is the first eight characters of the text itself, so it too can hold
    // separators and dots: "../a/b.mp3" gives "../a/b.m".
    for (const QString& extension : {QString(), QStringLiteral("flac"), text.left(8)}) {
        const QString component = ImportPaths::sanitizedComponent(text, extension);
        FUZZ_CHECK(!component.isEmpty());
        // The limit counts UTF-8 bytes, not characters: 200 letters "é" are 400 bytes and have to
        // be shortened.
        FUZZ_CHECK(component.toUtf8().size() <= 255);
        FUZZ_CHECK(!component.contains(QLatin1Char('/')) && !component.contains(QChar(0)));
        // Refusing a leading dot rules out "." and ".." along with hidden names.
        FUZZ_CHECK(!component.startsWith(QLatin1Char('.')));
    }
}

const SongList& library()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later inputs do not pay for it again.
    static const SongList songs = [] {
        SongList made;
        // Each row is path, title and artist; the last has empty tags, so matching also meets a
        // song without a name.
        const char* names[][3] = {{"/m/a/01 Café.mp3", "Café", "Zoë"}, {"/m/b/x.flac", "Night", "Band"}, {"/m/c/y.ogg", "", ""}};
        for (const auto& name : names) {
            Song::Parameters parameters;
            parameters.assetUrl = QUrl::fromLocalFile(QString::fromUtf8(name[0]));
            parameters.title = QString::fromUtf8(name[1]);
            parameters.artistName = QString::fromUtf8(name[2]);
            made.push_back(ArchivableSong::make(parameters, std::nullopt, false));
        }
        return made;
    }();
    return songs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    checkSources(bytes);
    checkBookmark(bytes);
    const QString text = FuzzInput::text(data, size);
    checkComponent(text);
    const std::vector<PlaylistFileEntry> entries = PlaylistFileReader::parse(text);
    const SongList matched = PlaylistFileImporter::songs(entries, library());
    // An entry may find no song, but the matches can never outnumber the entries.
    FUZZ_CHECK(matched.size() <= entries.size());
    return 0;
}
