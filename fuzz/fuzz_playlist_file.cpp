// M3U text: every entry read back from what the writer makes of it is the same entry.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileWriter.h"

#include <cmath>

using namespace Tolva;

namespace {

// Parses the text, turns the entries that have a path into writer items, and compares what the
// writer's text parses to with those items. The entry point runs this on the input taken as text
// and again on whatever the reader's own decode() makes of the raw bytes.
void check(const QString& text)
{
    const std::vector<PlaylistFileEntry> entries = PlaylistFileReader::parse(text);
    std::vector<PlaylistFileWriter::Item> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PlaylistFileEntry& entry = entries[i];
        // Only the last entry may lack a path, and then it must have info; it yields no item, so
        // reread is measured against items, not entries.
        FUZZ_CHECK(entry.path || (entry.info && i + 1 == entries.size()));
        FUZZ_CHECK(entry.duration == -1 || (std::isfinite(entry.duration) && entry.duration >= 0));
        if (!entry.path)
            continue;
        // A line starting with "#" is a comment or directive in M3U, so such a path could not be
        // read back.
        FUZZ_CHECK(!entry.path->isEmpty() && !entry.path->startsWith(QLatin1Char('#')));
        items.push_back({*entry.path, entry.info.value_or(QString()), entry.duration});
    }
    const std::vector<PlaylistFileEntry> reread = PlaylistFileReader::parse(PlaylistFileWriter::text(items));
    FUZZ_CHECK(reread.size() == items.size());
    for (std::size_t i = 0; i < reread.size(); ++i) {
        FUZZ_CHECK(reread[i].path == items[i].location);
        FUZZ_CHECK(reread[i].info.value_or(QString()) == items[i].title);
        // Expects the duration as extinfSeconds() gives it, so a change made by that conversion is
        // no failure.
        FUZZ_CHECK(reread[i].duration == double(PlaylistFileWriter::extinfSeconds(items[i].duration)));
    }
    const QString safe = PlaylistFileWriter::safeFileName(text);
    FUZZ_CHECK(!safe.isEmpty() && !safe.contains(QLatin1Char('/')) && !safe.startsWith(QLatin1Char('.')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(FuzzInput::text(data, size));
    if (const std::optional<QString> decoded = PlaylistFileReader::decode(FuzzInput::bytes(data, size)))
        check(*decoded);
    return 0;
}
