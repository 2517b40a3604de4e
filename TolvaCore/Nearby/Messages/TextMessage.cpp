#include "TolvaCore/Nearby/Messages/TextMessage.h"

#include <QStringDecoder>

namespace Tolva::Multipeer {
namespace {

const QString separator = QStringLiteral("|||");
const QString listSeparator = QStringLiteral(", ");

std::optional<QChar> decodedEscape(QStringView hex)
{
    const QString upper = hex.toString().toUpper();
    if (upper == u"25")
        return QChar(u'%');
    if (upper == u"2C")
        return QChar(u',');
    if (upper == u"7C")
        return QChar(u'|');
    return std::nullopt;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString encodeArgument(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u',')
            out += QStringLiteral("%2C");
        else if (c == u'|')
            out += QStringLiteral("%7C");
        else
            out += c;
    }
    return out;
}

std::optional<QString> decodeArgument(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'|' || c == u',')
            return std::nullopt;
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const std::optional<QChar> decoded = decodedEscape(text.mid(i + 1, 2));
        if (!decoded)
            return std::nullopt;
        out += *decoded;
        i += 2;
    }
    return out;
}

QString encodeList(const QStringList& items)
{
    QStringList encoded;
    encoded.reserve(items.size());
    for (const QString& item : items)
        encoded.append(encodeArgument(item));
    return encoded.join(listSeparator);
}

std::optional<QStringList> decodeList(QStringView argument)
{
    QStringList items;
    if (argument.isEmpty())
        return items;
    for (const QStringView part : argument.split(listSeparator)) {
        std::optional<QString> item = decodeArgument(part);
        if (!item)
            return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

QByteArray TextMessage::encoded() const
{
    QString text = rawValue(kind);
    if (argument)
        text += separator + encodeArgument(*argument);
    return text.toUtf8();
}

std::optional<TextMessage> TextMessage::parse(QByteArrayView bytes)
{
    const std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        return std::nullopt;
    const qsizetype cut = text->indexOf(separator);
    const QStringView name = cut < 0 ? QStringView(*text) : QStringView(*text).first(cut);
    const std::optional<MessageKind> kind = messageKindFromRaw(name);
    if (!kind)
        return std::nullopt;
    TextMessage message{*kind, std::nullopt};
    if (cut < 0)
        return message;
    message.argument = decodeArgument(QStringView(*text).sliced(cut + separator.size()));
    if (!message.argument)
        return std::nullopt;
    return message;
}

MessageClass classifyMessage(QByteArrayView bytes, bool expectingImage)
{
    if (bytes.startsWith("TOLM"))
        return MessageClass::manifestFrame;
    if (bytes.startsWith("TOLR"))
        return MessageClass::restoreSnapshotFrame;
    if (bytes.startsWith("TOLU"))
        return MessageClass::userStateFrame;
    if (TextMessage::parse(bytes))
        return MessageClass::text;
    return expectingImage ? MessageClass::image : MessageClass::library;
}

} // namespace Tolva::Multipeer
