/*
 * Gives SQLite the Unicode text functions and collations that the library's queries use. SQL
 * arguments are turned into Qt strings or byte views, passed to the plain functions in the second
 * half, and the results copied back into SQLite. Those plain functions can also be called directly
 * from C++, and so give the same answers as the SQL. Collation goes through the LibraryCollator of
 * the calling thread. registerOn has to run on a connection before its SQL can use any of these
 * names.
 */
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "TolvaKernel/LibraryDatabase/LibraryCollator.h"

#include "TolvaModel/Library/SearchFolding.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <string>
#include <string_view>

namespace Tolva::UnicodeSQLFunctions {

namespace {

// NULL and numbers give nullopt, as does a blob that is not valid UTF-8.
std::optional<QString> argumentText(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return std::nullopt;
    // The blob first: it gives a text's bytes as they are, and the length after it is theirs.
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
    return valueText(type, QByteArrayView(bytes, sqlite3_value_bytes(value)));
}

// Adapts a QString transform to SQLite's callback form; an argument without text makes the result
// NULL.
template <QString (*Transform)(const QString&)>
void textFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const std::optional<QString> text = argumentText(arguments[0]);
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray result = Transform(*text).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since result is gone when this function
    // returns.
    sqlite3_result_text(context, result.constData(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

// Lower-cases ASCII text byte by byte; answers false (and leaves the result unset) for any other text.
// Most tags are ASCII, and these functions run once per row of every listing.
bool lowerAscii(sqlite3_context* context, sqlite3_value* value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return false;
    const auto* text = sqlite3_value_text(value);
    const int length = sqlite3_value_bytes(value);
    std::string lowered(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        // A byte from 0x80 up belongs to a multi-byte UTF-8 character, whose lower case cannot be
        // found byte by byte, so the whole text is left to the Qt path.
        if (c >= 0x80)
            return false;
        lowered[static_cast<size_t>(i)] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : char(c);
    }
    sqlite3_result_text(context, lowered.data(), length, SQLITE_TRANSIENT);
    return true;
}

// Tries the ASCII shortcut before the full transform. That is right only for a Transform that does
// no more to ASCII than lower its case, which is why sortableTransform, which strips prefixes, is
// registered through textFunction instead.
template <QString (*Transform)(const QString&)>
void lowerFunction(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    if (!lowerAscii(context, arguments[0]))
        textFunction<Transform>(context, count, arguments);
}

// SQLite passes lengths with texts that need not end in a zero byte, so both lengths are handed
// on.
template <int (*Compare)(const QString&, const QString&)>
int collation(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    return Compare(QString::fromUtf8(static_cast<const char*>(a), lengthA),
                   QString::fromUtf8(static_cast<const char*>(b), lengthB));
}

// The bytes of a text or blob argument, read as UTF-8 by the collator; anything else as empty text.
std::string_view argumentBytes(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return {};
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
    return {bytes, std::size_t(sqlite3_value_bytes(value))};
}

// The key is returned as a blob because SQLite compares blobs byte by byte, with no collation
// applied, which is how sort keys are meant to be compared.
void titleOrderKeyFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const std::string key = titleOrderKey(argumentBytes(arguments[0]), argumentBytes(arguments[1]),
                                          argumentBytes(arguments[2]));
    sqlite3_result_blob(context, key.data(), int(key.size()), SQLITE_TRANSIENT);
}

void foldedContainsFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    const std::string_view text = argumentBytes(arguments[0]);
    const std::string_view folded = argumentBytes(arguments[1]);
    sqlite3_result_int(context, foldedContains(QByteArrayView(text.data(), qsizetype(text.size())),
                                               QByteArrayView(folded.data(), qsizetype(folded.size())))
                                    ? 1
                                    : 0);
}

// Turns a failed registration into an exception; the registrations after it are then not made.
void check(sqlite3* db, int result)
{
    if (result != SQLITE_OK)
        throw SQLite::Exception(db, result);
}

} // namespace

// Text and blobs are treated differently on bad UTF-8: in a text the bad bytes become replacement
// characters, while a blob is refused with nullopt.
std::optional<QString> valueText(int type, QByteArrayView bytes)
{
    switch (type) {
    case SQLITE_TEXT:
        return QString::fromUtf8(bytes);
    case SQLITE_BLOB: {
        // Stateless makes a character cut off at the end count as an error instead of being held
        // for a next call, and ConvertInitialBom keeps a leading byte order mark in the text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        // decode is lazy and does its work on conversion to QString, so the type must be spelled
        // out here for hasError below to see the result.
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    default:
        return std::nullopt;
    }
}

QString lowercased(const QString& text)
{
    return text.toLower();
}

// Appends the sort keys of title, artist and album in that order, so artist and album decide only
// between equal titles. The title must come already stripped of its prefix; the other two are
// stripped here.
std::string titleOrderKey(std::string_view sortableTitle, std::string_view artist, std::string_view album)
{
    LibraryCollator& collator = LibraryCollator::forThisThread();
    std::string key;
    collator.appendSortKeyOfUtf8(sortableTitle, key);
    for (const std::string_view text : {artist, album})
        collator.appendSortKey(sortableTransform(QString::fromUtf8(text.data(), qsizetype(text.size()))), key);
    return key;
}

// Expects folded to be folded already and never folds it. Searching "Beatles" for "beat" succeeds,
// while "Beat" fails, because the text's 'B' is lowered to 'b' before it is compared.
bool foldedContains(QByteArrayView text, QByteArrayView folded)
{
    const auto isAsciiByte = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    // ASCII folds to its lower case, byte by byte, and never holds a folded non-ASCII text: most tags
    // are ASCII and this runs once per row of a search.
    if (std::all_of(text.begin(), text.end(), isAsciiByte)) {
        if (!std::all_of(folded.begin(), folded.end(), isAsciiByte))
            return false;
        const auto lowered = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; };
        return std::search(text.begin(), text.end(), folded.begin(), folded.end(),
                           [&](char a, char b) { return lowered(a) == b; }) != text.end();
    }
    return foldedForSearch(QString::fromUtf8(text)).contains(QString::fromUtf8(folded));
}

QString sortableTransform(const QString& text)
{
    return VeskKitCore::LocalizedPrefixes::strippingPrefix(text);
}

int compareCaseInsensitive(const QString& a, const QString& b)
{
    return LibraryCollator::forThisThread().compare(a, b);
}

// Strips the prefixes on both sides at each comparison, so the texts can be stored as they are.
int compareSortable(const QString& a, const QString& b)
{
    return compareCaseInsensitive(sortableTransform(a), sortableTransform(b));
}

QString sortPrefixesSignature()
{
    return VeskKitCore::LocalizedPrefixes::current().join(QLatin1Char('|'));
}

// Joins the two things a title order key depends on, the prefixes stripped and the collation. If
// this text changes, keys made earlier no longer match those titleOrderKey makes now.
QString titleOrderSignature()
{
    return sortPrefixesSignature() + QLatin1Char('|') + LibraryCollator::forThisThread().identity();
}

void registerOn(sqlite3* db)
{
    // SQLITE_DETERMINISTIC promises the same answer for the same arguments, which lets SQLite use
    // a function in indexes and reuse its result within a statement.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    check(db, sqlite3_create_function_v2(db, "unicode_lower", 1, flags, nullptr, lowerFunction<lowercased>, nullptr,
                                         nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "unicode_searchable", 1, flags, nullptr, lowerFunction<searchable>,
                                         nullptr, nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "unicode_sortable_transform", 1, flags, nullptr,
                                         textFunction<sortableTransform>, nullptr, nullptr, nullptr));
    check(db, sqlite3_create_function_v2(db, "unicode_folded_contains", 2, flags, nullptr, foldedContainsFunction,
                                         nullptr, nullptr, nullptr));
    // Not deterministic: the key follows the collation of the user's locale.
    check(db, sqlite3_create_function_v2(db, "unicode_title_order_key", 3, SQLITE_UTF8, nullptr, titleOrderKeyFunction,
                                         nullptr, nullptr, nullptr));
    check(db, sqlite3_create_collation_v2(db, "unicode_sortable", SQLITE_UTF8, nullptr, collation<compareSortable>,
                                          nullptr));
    check(db, sqlite3_create_collation_v2(db, "unicode_caseinsensitive", SQLITE_UTF8, nullptr,
                                          collation<compareCaseInsensitive>, nullptr));
}

} // namespace Tolva::UnicodeSQLFunctions
