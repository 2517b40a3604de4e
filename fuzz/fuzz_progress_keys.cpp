// Download progress keys come from a nearby device: file names and relative paths. The key a song's
// button follows is the exact file name, or a key that the song's path ends with at a "/" boundary, and
// the choice does not depend on the order keys arrived in. Durations shown for files never fail either.
#include "fuzz/FuzzCheck.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include <QUrl>

#include <cstring>

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= sizeof(double)) {
        double seconds = 0;
        std::memcpy(&seconds, data, sizeof(double));
        FUZZ_CHECK(!DisplayUtilities::durationString(seconds).isEmpty());
        FUZZ_CHECK(!DisplayUtilities::durationString(seconds, true).isEmpty());
        FUZZ_CHECK(!DisplayUtilities::fileSizeString(seconds).isEmpty());
    }
    // Lines: the song's path first, then the keys.
    const QStringList lines = FuzzInput::text(data, size).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return 0;
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/") + lines.first());
    const Song song(parameters);
    std::map<QString, TransferProgressPtr> progress;
    for (qsizetype i = 1; i < lines.size(); ++i)
        progress[lines[i]] = std::make_shared<TransferProgress>();
    const auto key = CellActionButton::progressKey(song, progress);
    if (!key)
        return 0;
    FUZZ_CHECK(progress.count(*key) == 1);
    const QString path = song.assetUrl().toLocalFile();
    const QString name = song.assetUrl().fileName();
    const bool exact = *key == name;
    const bool boundary = path == *key
        || (path.endsWith(*key) && (key->startsWith(QLatin1Char('/')) || path.at(path.size() - key->size() - 1) == QLatin1Char('/')));
    FUZZ_CHECK(exact || boundary);
    return 0;
}
