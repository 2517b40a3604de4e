// HTTP request heads and range values from the network: a parsed head has a method and a target and
// lower-case header names; a body length is read only as plain decimal digits; a chosen byte range always
// lies inside the file.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Nearby/FileServer/ByteRange.h"
#include "TolvaCore/Nearby/FileServer/HttpRequestHead.h"

using namespace Tolva::FileServer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = FuzzInput::bytes(data, size);
    const std::optional<qsizetype> end = headEnd(input);
    FUZZ_CHECK(!end || (*end >= 4 && *end <= input.size() && input.mid(*end - 4, 4) == "\r\n\r\n"));
    const std::optional<HttpRequestHead> head = parseRequestHead(end ? QByteArrayView(input).first(*end - 4) : QByteArrayView(input));
    if (!head)
        return 0;
    FUZZ_CHECK(!head->method.isEmpty() && !head->target.isEmpty());
    FUZZ_CHECK(!head->method.contains(u' ') && !head->target.contains(u' '));
    for (auto it = head->headers.cbegin(); it != head->headers.cend(); ++it) {
        FUZZ_CHECK(it.key() == it.key().toLower());
        FUZZ_CHECK(!it.value().startsWith(u' ') && !it.value().endsWith(u' '));
    }
    if (const std::optional<qint64> length = head->contentLength()) {
        FUZZ_CHECK(*length > 0 && head->hasValidContentLength());
        // Only a length written in decimal digits alone is taken, and as written.
        const QString written = *head->header(QStringLiteral("content-length"));
        qsizetype leadingZeros = 0;
        while (leadingZeros < written.size() - 1 && written[leadingZeros] == u'0')
            ++leadingZeros;
        FUZZ_CHECK(written.mid(leadingZeros) == QString::number(*length));
    }
    for (const quint64 fileSize : {quint64(0), quint64(1), quint64(100), quint64(1) << 40}) {
        const ByteRangeChoice choice = chooseByteRange(head->header(QStringLiteral("range")), fileSize);
        if (choice.kind == ByteRangeChoice::Kind::partial) {
            FUZZ_CHECK(choice.first <= choice.last);
            FUZZ_CHECK(choice.last < fileSize);
        }
    }
    return 0;
}
