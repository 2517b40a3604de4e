// Texts handed to the program from outside (arguments, URLs a second start forwards): whatever is
// accepted is a local path the system reads whole, never one cut short at a NUL.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Shell/IncomingRequests.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = FuzzInput::text(data, size);
    // The first line is the argument, what follows a working folder.
    const qsizetype split = text.indexOf(u'\n');
    const QString argument = split < 0 ? text : text.left(split);
    const QString workingFolder = split < 0 ? QStringLiteral("/") : text.mid(split + 1);
    const IncomingRequest request = IncomingRequests::classify(argument, workingFolder);
    FUZZ_CHECK(request.argument == argument);
    switch (request.kind) {
    case IncomingRequest::Kind::importFile:
    case IncomingRequest::Kind::playlistFile:
        FUZZ_CHECK(request.url.isLocalFile());
        FUZZ_CHECK(!request.url.toLocalFile().contains(QChar(u'\0')));
        FUZZ_CHECK(request.reason.isEmpty());
        break;
    case IncomingRequest::Kind::rejected: FUZZ_CHECK(!request.reason.isEmpty()); break;
    case IncomingRequest::Kind::ownUrl: FUZZ_CHECK(request.url.scheme() == QLatin1String(IncomingRequests::ownScheme)); break;
    case IncomingRequest::Kind::shortcut: break;
    }
    return 0;
}
