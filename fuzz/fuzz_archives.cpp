// Archived entities (songs, albums, artists, playlists) and the portable library snapshot: whatever
// decodes, written and decoded again, writes the same.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"
#include "TolvaCore/Foundation/Archives/ArchivableArtist.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/Library/Export/PortableArchivableLibrary.h"
#include "TolvaCore/Playlists/ArchivablePlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <QCoreApplication>
#include <QJsonDocument>

using namespace Tolva;

namespace {

// The stored form travels as JSON text, so the second reading starts from the written bytes.
QJsonObject throughText(const QJsonObject& object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QJsonDocument(object).toJson(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
    return document.object();
}

// Decoding may drop what does not decode, so the first written form is the one that must be stable.
template <typename Decode>
void checkRoundTrip(const QJsonObject& input, Decode&& decode)
{
    const auto first = decode(input);
    if (!first)
        return;
    const QJsonObject written = first->toJson();
    const auto second = decode(throughText(written));
    FUZZ_CHECK(second != nullptr);
    const QJsonObject rewritten = second->toJson();
    if (rewritten != written)
        std::fprintf(stderr, "written:\n%s\nrewritten:\n%s\n", QJsonDocument(written).toJson().constData(),
                     QJsonDocument(rewritten).toJson().constData());
    FUZZ_CHECK(rewritten == written);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // No library is installed: lookups made while decoding find no song, album or artist.
    LibraryAccess::installForTesting(nullptr);
    return 0;
}

// The first byte picks the reader: S song, A album, R artist, P playlist, L portable library; any other
// byte runs them all.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char kind = char(data[0]);
    const QJsonDocument document = QJsonDocument::fromJson(FuzzInput::bytes(data + 1, size - 1));
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    const auto wants = [kind](char reader) { return kind == reader || !QByteArrayView("SARPL").contains(kind); };

    if (wants('S'))
        checkRoundTrip(object, [](const QJsonObject& json) { return ArchivableSong::fromJson(json); });
    if (wants('A'))
        checkRoundTrip(object, &ArchivableAlbum::fromJson);
    if (wants('R'))
        checkRoundTrip(object, &ArchivableArtist::fromJson);
    if (wants('P'))
        checkRoundTrip(object, [](const QJsonObject& json) { return UserPlaylist::fromJson(json); });
    if (wants('L'))
        checkRoundTrip(object, [](const QJsonObject& json) { return PortableArchivableLibrary::fromJson(json); });

    // Decoded songs queue a step on the main queue; run it so that nothing piles up between inputs.
    QCoreApplication::processEvents();
    return 0;
}
