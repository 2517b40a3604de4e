#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace Tolva::Multipeer {

// What a session says to open bulk connections beside it, each told by its magic: the sending side asks,
// the receiving side answers with one-use tokens, one per connection it takes (none: use the session).
struct BulkAsk {};
struct BulkTokens {
    std::vector<QByteArray> tokens;
};

bool isBulkFrame(QByteArrayView message);
QByteArray encodeBulkAsk();
QByteArray encodeBulkTokens(const std::vector<QByteArray>& tokens);
// None for anything else, or tokens of the wrong length.
std::optional<BulkTokens> decodeBulkTokens(QByteArrayView message);
bool isBulkAsk(QByteArrayView message);
// What the receiving side writes back on a bulk connection once a file's end came over it, so the sender
// counts a file handed over only when all of it arrived, not when it sat in a socket closed meanwhile.
QByteArray encodeBulkReceipt();
bool isBulkReceipt(QByteArrayView message);

} // namespace Tolva::Multipeer
