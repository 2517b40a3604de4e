/*
 * Encodes and recognises the small messages around bulk connections: the ask and the tokens, which
 * isBulkFrame picks out, and the receipt. Tokens follow their magic back to back without a count,
 * so their number comes from the length.
 */
#include "TolvaCore/Nearby/Transport/BulkFrames.h"

#include "Platform/Nearby/BulkConnection.h"

namespace Tolva::Multipeer {
namespace {

constexpr QByteArrayView askMagic("TOLA");
constexpr QByteArrayView tokensMagic("TOLT");
constexpr QByteArrayView receiptMagic("TOLK");
constexpr qsizetype mostTokens = 16;

} // namespace

bool isBulkFrame(QByteArrayView message)
{
    return message.startsWith(askMagic) || message.startsWith(tokensMagic);
}

QByteArray encodeBulkAsk()
{
    return askMagic.toByteArray();
}

bool isBulkAsk(QByteArrayView message)
{
    // The whole message must match; trailing bytes make it no ask.
    return message == askMagic;
}

QByteArray encodeBulkReceipt()
{
    return receiptMagic.toByteArray();
}

bool isBulkReceipt(QByteArrayView message)
{
    return message == receiptMagic;
}

QByteArray encodeBulkTokens(const std::vector<QByteArray>& tokens)
{
    // More than mostTokens would be written here but refused whole by decodeBulkTokens.
    QByteArray out = tokensMagic.toByteArray();
    for (const QByteArray& token : tokens)
        out.append(token);
    return out;
}

std::optional<BulkTokens> decodeBulkTokens(QByteArrayView message)
{
    constexpr qsizetype size = Nearby::BulkConnection::tokenSize;
    if (!message.startsWith(tokensMagic))
        return std::nullopt;
    const QByteArrayView rest = message.sliced(tokensMagic.size());
    // The magic alone passes as an empty list, which is a valid answer: no bulk connections.
    if (rest.size() % size != 0 || rest.size() / size > mostTokens)
        return std::nullopt;
    BulkTokens decoded;
    for (qsizetype at = 0; at < rest.size(); at += size)
        decoded.tokens.push_back(rest.sliced(at, size).toByteArray());
    return decoded;
}

} // namespace Tolva::Multipeer
