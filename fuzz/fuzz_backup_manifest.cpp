// The backups' "manifest.json": a manifest that reads names only plain backup files, and what it
// writes reads back the same.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Maintenance/BackupTypes.h"

using namespace Tolva;

// Feeds arbitrary bytes to the manifest decoder and, when they are accepted, checks the filenames
// and one encode and decode round trip; input refused with BackupManifestError is a normal
// outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    BackupManifest manifest;
    try {
        manifest = decodeBackupManifest(FuzzInput::bytes(data, size));
    } catch (const BackupManifestError&) {
        return 0;
    }
    for (const BackupEntry& entry : manifest.backups) {
        FUZZ_CHECK(isPlainBackupFilename(entry.filename));
        FUZZ_CHECK(!entry.filename.contains(QLatin1Char('/')));
    }
    // Outside the `try`, so a refusal of the manifest's own written form escapes and counts as a
    // finding.
    const BackupManifest reread = decodeBackupManifest(encodeBackupManifest(manifest));
    // Checked before the loop, which indexes both lists by the first one's size.
    FUZZ_CHECK(reread.backups.size() == manifest.backups.size());
    for (std::size_t index = 0; index < manifest.backups.size(); ++index) {
        FUZZ_CHECK(reread.backups[index].filename == manifest.backups[index].filename);
        FUZZ_CHECK(reread.backups[index].metadata.trigger == manifest.backups[index].metadata.trigger);
        FUZZ_CHECK(reread.backups[index].metadata.songCount == manifest.backups[index].metadata.songCount);
    }
    return 0;
}
