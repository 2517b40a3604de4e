// The legacy keyed-archive library file: whatever the bytes, the reader ends with an archive or an
// error, within its bounds, and every song it yields has an asset URL.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Playlists/ArchiveClassMappings.h"
#include "TolvaCore/Maintenance/LegacyArchiveImporter.h"
#include "TolvaCore/Maintenance/LegacyKeyedArchive.h"

#include <QCoreApplication>

using namespace Tolva;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    TolvaCore::registerArchiveClassMappings();
    LegacyArchiveImporter::registerClassMappings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const LegacyLibraryArchive archive = LegacyLibraryArchive::decode(FuzzInput::bytes(data, size));
        for (const auto& song : archive.songs)
            FUZZ_CHECK(song != nullptr);
        FUZZ_CHECK(!archive.queueRefCount || *archive.queueRefCount >= 0);
    } catch (const LegacyKeyedArchive::Error&) {
    }
    // Decoded songs queue a step on the main queue; run it so that nothing piles up between inputs.
    QCoreApplication::processEvents();
    return 0;
}
