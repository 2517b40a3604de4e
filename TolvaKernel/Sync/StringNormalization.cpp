#include "TolvaKernel/Sync/StringNormalization.h"

#include "TolvaKernel/Text/UnicodeFolding.h"

#include <array>

namespace Tolva::StringNormalization {

namespace {

// Below U+0300 no character is a combining mark, so each one folds on its own and the folded pieces
// never combine: folding such a text character by character equals folding it whole.
constexpr char16_t latinEnd = 0x300;

struct FoldedUnit {
    std::array<char16_t, 3> units{};
    std::uint8_t size = 0;
};

// The fold of every character below latinEnd, made once by the general path.
const std::array<FoldedUnit, latinEnd>& latinFolds()
{
    static const auto folds = [] {
        std::array<FoldedUnit, latinEnd> table;
        for (char16_t unit = 0; unit < latinEnd; ++unit) {
            const QString folded = UnicodeFolding::searchable(QString(QChar(unit)));
            FoldedUnit& entry = table[unit];
            entry.size = static_cast<std::uint8_t>(std::min<qsizetype>(folded.size(), entry.units.size()));
            std::copy_n(folded.utf16(), entry.size, entry.units.begin());
        }
        return table;
    }();
    return folds;
}

// Calls `take` with each UTF-16 unit of a QString; false at the first unit at or past latinEnd.
struct Utf16Units {
    QStringView text;
    template <class Take>
    bool operator()(Take take) const
    {
        for (const QChar character : text) {
            if (character.unicode() >= latinEnd)
                return false;
            take(character.unicode());
        }
        return true;
    }
};

// The same for UTF-8 bytes: ASCII and the two-byte sequences of the characters below latinEnd; false
// at anything else, invalid sequences included.
struct Utf8Units {
    QByteArrayView bytes;
    template <class Take>
    bool operator()(Take take) const
    {
        for (qsizetype index = 0; index < bytes.size(); ++index) {
            const auto lead = static_cast<unsigned char>(bytes[index]);
            if (lead < 0x80) {
                take(char16_t(lead));
                continue;
            }
            if (lead < 0xc2 || lead > 0xcb || index + 1 == bytes.size())
                return false;
            const auto trail = static_cast<unsigned char>(bytes[++index]);
            if ((trail & 0xc0) != 0x80)
                return false;
            take(char16_t(((lead & 0x1f) << 6) | (trail & 0x3f)));
        }
        return true;
    }
};

// Most tags are ASCII or Latin letters: fold, trim and collapse white space in one pass with one
// allocation. Empty when the text holds anything else.
template <class Units>
std::optional<QString> normalizedLatin(const Units& units)
{
    const auto& folds = latinFolds();
    qsizetype room = 0;
    if (!units([&](char16_t unit) { room += unit < 0x80 ? 1 : folds[unit].size; }))
        return std::nullopt;
    QString result(room, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype length = 0;
    bool pendingSpace = false;
    const auto put = [&](char16_t unit) {
        if (QChar::isSpace(unit)) {
            pendingSpace = length > 0;
            return;
        }
        if (pendingSpace)
            out[length++] = u' ';
        pendingSpace = false;
        out[length++] = unit;
    };
    units([&](char16_t unit) {
        if (unit < 0x80) {
            put((unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit);
            return;
        }
        const FoldedUnit& folded = folds[unit];
        for (std::uint8_t index = 0; index < folded.size; ++index)
            put(folded.units[index]);
    });
    result.truncate(length);
    return result;
}

QString normalizedOther(const QString& text)
{
    // The same folding as the library's search column, so that one song compares alike everywhere;
    // simplified() trims and collapses every kind of white space, line breaks included.
    return UnicodeFolding::searchable(text).simplified();
}

} // namespace

QString normalize(const std::optional<QString>& text)
{
    if (!text)
        return QString();
    if (auto latin = normalizedLatin(Utf16Units{*text}))
        return std::move(*latin);
    return normalizedOther(*text);
}

QString normalize(QByteArrayView utf8)
{
    if (auto latin = normalizedLatin(Utf8Units{utf8}))
        return std::move(*latin);
    return normalizedOther(QString::fromUtf8(utf8));
}

} // namespace Tolva::StringNormalization
