// Session bytes from a nearby device: framed messages never exceed the bound, the reader holds no more
// than the bound plus a header, and every message it yields classifies and parses without harm; a hello
// names no certificate but the session's.
#include "fuzz/FuzzCheck.h"

#include "Platform/Nearby/FrameReader.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Transport/Announcement.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr quint32 bound = 4096;
    const QString sessionFingerprint(64, u'a');
    const QByteArray input = FuzzInput::bytes(data, size);
    Nearby::FrameReader reader(bound);
    // Feed in uneven pieces, as a socket would.
    for (qsizetype at = 0, step = 1; at < input.size(); at += step, step = step * 3 % 97 + 1) {
        if (!reader.append(QByteArrayView(input).sliced(at, std::min(step, input.size() - at))))
            break;
        while (const std::optional<QByteArray> message = reader.next()) {
            FUZZ_CHECK(message->size() <= qsizetype(bound));
            Multipeer::classifyMessage(*message, at % 2 == 0);
            if (const std::optional<Multipeer::Peer> peer = Multipeer::peerFromHello(*message, sessionFingerprint)) {
                FUZZ_CHECK(peer->fingerprint == sessionFingerprint);
                FUZZ_CHECK(message->size() <= Multipeer::maximumHelloSize);
            }
            if (const std::optional<Multipeer::TextMessage> text = Multipeer::TextMessage::parse(*message)) {
                FUZZ_CHECK(Multipeer::TextMessage::parse(text->encoded()) == text);
                if (text->argument)
                    Multipeer::decodeList(*text->argument);
            }
        }
    }
    if (reader.error())
        FUZZ_CHECK(reader.buffered() == 0);
    return 0;
}
