// Session bytes from a nearby device: framed messages never exceed the bound, the reader holds no more
// than the bound plus a header, and every message it yields classifies and parses without harm; a hello
// names no certificate but the session's; a file's frames read back as written and never make the inbox
// keep a file that did not arrive whole.
#include "fuzz/FuzzCheck.h"

#include "Platform/Nearby/FrameReader.h"
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Transport/Announcement.h"
#include "TolvaCore/Nearby/Transport/ResourceInbox.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr quint32 bound = 4096;
    const QString sessionFingerprint(64, u'a');
    const QByteArray input = FuzzInput::bytes(data, size);
    Nearby::FrameReader reader(bound);
    Multipeer::Peer sender;
    sender.fingerprint = sessionFingerprint;
    // Without a staging folder nothing is written, so every file must end without a place.
    Multipeer::ResourceInbox inbox([] { return std::optional<QString>(); },
                                   {{}, {}, [](const Multipeer::Peer&, const QString&, const std::optional<QString>& path) {
                                        FUZZ_CHECK(!path);
                                    }},
                                   [](std::function<void()> work) { work(); });
    inbox.setSenders({sessionFingerprint});
    // Feed in uneven pieces, as a socket would.
    for (qsizetype at = 0, step = 1; at < input.size(); at += step, step = step * 3 % 97 + 1) {
        if (!reader.append(QByteArrayView(input).sliced(at, std::min(step, input.size() - at))))
            break;
        while (const std::optional<QByteArray> message = reader.next()) {
            FUZZ_CHECK(message->size() <= qsizetype(bound));
            Multipeer::classifyMessage(*message, at % 2 == 0);
            if (const std::optional<Multipeer::ResourceFrame> frame = Multipeer::decodeResourceFrame(*message)) {
                FUZZ_CHECK(Multipeer::isResourceFrame(*message));
                FUZZ_CHECK(Multipeer::encodeResourceFrame(*frame) == *message);
                inbox.receive(sender, *message);
            }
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
    inbox.peerGone(sender);
    return 0;
}
