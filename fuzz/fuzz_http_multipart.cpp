// Multipart upload bodies from the network: the parts found do not depend on how the body was cut
// into pieces, and every file found has a name and content.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Nearby/FileServer/MultipartReader.h"

#include <utility>
#include <vector>

using namespace Tolva::FileServer;

namespace {

class Collect final : public MultipartSink {
public:
    bool beginFile(const QString& name) override
    {
        FUZZ_CHECK(!open);
        open = true;
        files.push_back({name, {}});
        return true;
    }
    bool write(QByteArrayView bytes) override
    {
        FUZZ_CHECK(open && !bytes.isEmpty());
        files.back().second += bytes.toByteArray();
        return true;
    }
    bool endFile() override
    {
        FUZZ_CHECK(open);
        open = false;
        return true;
    }

    bool open = false;
    std::vector<std::pair<QString, QByteArray>> files;
};

std::vector<std::pair<QString, QByteArray>> split(const QByteArray& boundary, const QByteArray& body, qsizetype piece)
{
    Collect sink;
    MultipartReader reader(boundary, sink);
    for (qsizetype at = 0; at < body.size(); at += piece)
        FUZZ_CHECK(reader.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at))));
    FUZZ_CHECK(reader.finish());
    FUZZ_CHECK(!sink.open);
    return sink.files;
}

} // namespace

// The first line of the input is the boundary; the first byte also picks the piece size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = FuzzInput::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    if (newline <= 0)
        return 0;
    const QByteArray boundary = input.left(newline);
    const QByteArray body = input.mid(newline + 1);
    const auto whole = split(boundary, body, body.size() + 1);
    for (const auto& [name, content] : whole)
        FUZZ_CHECK(!name.isEmpty() && !content.isEmpty());
    const qsizetype piece = 1 + static_cast<unsigned char>(input[0]) % 17;
    FUZZ_CHECK(split(boundary, body, piece) == whole);
    return 0;
}
