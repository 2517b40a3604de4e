#pragma once

#include "TolvaCore/Nearby/Trust/MessageKind.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace Tolva::Multipeer {

// A control message: its kind alone, or the kind, "|||" and an argument, in UTF-8. In the argument, and in
// each item of a list argument (items joined with ", "), "%", "," and "|" travel percent-encoded, so no
// argument can cut the message or a list short.
struct TextMessage {
    MessageKind kind = MessageKind::responseFailed;
    std::optional<QString> argument;

    bool operator==(const TextMessage&) const = default;

    QByteArray encoded() const;
    // None unless the bytes are UTF-8 naming a known kind, with an argument holding only encoded
    // separators.
    static std::optional<TextMessage> parse(QByteArrayView bytes);
};

QString encodeArgument(const QString& text);
// None when the text holds a raw "|" or ",", or a "%" not starting one of the three encodings.
std::optional<QString> decodeArgument(QStringView text);

// A list argument: items are encoded one by one and joined; reading answers none for a malformed item.
QString encodeList(const QStringList& items);
std::optional<QStringList> decodeList(QStringView argument);

// What a received session message is. Frames are told by their magic first, whatever else their bytes
// might also read as.
enum class MessageClass { manifestFrame, restoreSnapshotFrame, userStateFrame, text, image, library };
MessageClass classifyMessage(QByteArrayView bytes, bool expectingImage);

} // namespace Tolva::Multipeer
