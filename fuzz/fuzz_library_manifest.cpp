// A manifest another machine sends: refused or read, and what is read writes and reads back the same.
#include "fuzz/FuzzCheck.h"

#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/ManifestDiffer.h"

#include <QJsonDocument>

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(FuzzInput::bytes(data, size));
    if (!document.isObject())
        return 0;
    LibraryManifest manifest;
    try {
        manifest = LibraryManifest::fromJson(document.object());
    } catch (const SyncDecodingError&) {
        return 0;
    }
    const LibraryManifest reread = LibraryManifest::fromJson(manifest.toJson());
    FUZZ_CHECK(reread.songs == manifest.songs);
    FUZZ_CHECK(reread.libraryHash == manifest.libraryHash);
    // Comparing it with itself or with nothing never fails.
    ManifestDiffer::diff(manifest, LibraryManifest());
    const auto both = ManifestDiffer::bidirectionalDiff(manifest, manifest, std::nullopt);
    FUZZ_CHECK(!both.hasChanges());
    FUZZ_CHECK(LibraryManifest::computeLibraryHash(manifest.songs).size() == 16);
    return 0;
}
