// The queue file and the widget's records: any bytes read without harm, and what was read writes back
// to the same state.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Playback/Queue/QueueFile.h"
#include "TolvaCore/Playback/Widget/WidgetRecords.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    if (const auto state = QueueFile::decode(bytes)) {
        const auto reread = QueueFile::decode(QueueFile::encode(*state));
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(*reread == *state);
    }
    const auto commands = WidgetCommand::readAll(bytes);
    FUZZ_CHECK(WidgetCommand::readAll(WidgetCommand::writeAll(commands)).size() == commands.size());
    NowPlayingWidgetInfo::fromJson(bytes);
    return 0;
}
