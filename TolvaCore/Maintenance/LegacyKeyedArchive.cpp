/*
 * Turns a keyed archive, a property list whose objects sit in one table and point at each other by
 * index, into plain JSON. decodeRoot picks a parser by the leading bytes, finds the object table
 * and the root reference, and gives both to a Decoder. There value() turns a node into JSON and
 * passes references to object(), which looks up the class and comes back to value() for the
 * members. Counters for values, decoded bytes and time run over the whole decoding, while depth
 * travels with the calls. A broken rule or limit leaves through fail() as an exception, so no
 * partial result is returned.
 */
#include "TolvaCore/Maintenance/LegacyKeyedArchive.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Tolva::LegacyKeyedArchive {

namespace {

// Lets a unique_ptr own a parsed tree. Nodes fetched from that tree are borrowed and must not be
// freed on their own.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// Marked noreturn because the code after a failed check relies on the check having passed.
[[noreturn]] void fail(ErrorCode code, const QString& message)
{
    throw Error(code, message);
}

// By pointer and length: the copying accessor asserts on text with an embedded NUL.
QString stringOf(plist_t node)
{
    uint64_t length = 0;
    // The pointer belongs to the node, so the text is copied into the QString before returning. A
    // node without text gives a null string.
    const char* text = plist_get_string_ptr(node, &length);
    if (!text || length > static_cast<uint64_t>(std::numeric_limits<int>::max()))
        return {};
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

plist_t dictItem(plist_t dict, const char* key)
{
    // The type is tested first, so a lookup in something that is not a dictionary gives null, just
    // like a missing key. Callers then need one null test for both cases.
    return plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
}

// These names are accepted without asking the caller's allow-list. The match is exact and
// case-sensitive, and standardValue() decides how the accepted names are read.
bool isStandardClass(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("NSArray"), QStringLiteral("NSMutableArray"), QStringLiteral("NSSet"),
                                     QStringLiteral("NSMutableSet"), QStringLiteral("NSOrderedSet"), QStringLiteral("NSMutableOrderedSet"),
                                     QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"), QStringLiteral("NSString"),
                                     QStringLiteral("NSMutableString"), QStringLiteral("NSDate"), QStringLiteral("NSData"),
                                     QStringLiteral("NSMutableData"), QStringLiteral("NSURL"), QStringLiteral("NSNumber"),
                                     QStringLiteral("NSUUID"), QStringLiteral("NSNull")};
    return names.contains(name);
}

class Decoder {
public:
    // The allow-list and the limits are kept by reference and the object table is borrowed, so all
    // three must outlive the decoder. The clock for maxDuration starts here, not at the first
    // value.
    Decoder(plist_t objects, const std::function<bool(const QString&)>& allowed, const Limits& limits)
        : objects_(objects), count_(plist_array_get_size(objects)), allowed_(allowed), limits_(limits),
          deadline_(std::chrono::steady_clock::now() + limits.maxDuration)
    {
    }

    // Decodes one node. The checks come before any work on it, and shared values are counted again
    // at each visit: a reference to a bare string counts twice, once for the reference and once
    // for the string.
    QJsonValue value(plist_t node, int depth)
    {
        if (depth > limits_.maxDepth)
            fail(ErrorCode::tooDeep, QStringLiteral("the archive is nested too deeply"));
        if (++nodes_ > limits_.maxNodes)
            fail(ErrorCode::tooManyObjects,
                 QStringLiteral("the archive decodes to more values than a file of its size holds (at most %1)").arg(limits_.maxNodes));
        // The clock is read once per 4096 values to keep the check cheap, so an archive that
        // decodes to fewer values never reaches it.
        if (nodes_ % 4096 == 0 && std::chrono::steady_clock::now() > deadline_)
            fail(ErrorCode::tooSlow, QStringLiteral("the archive takes too long to read"));
        switch (plist_get_node_type(node)) {
        case PLIST_UID: {
            uint64_t index = 0;
            plist_get_uid_val(node, &index);
            // Following a reference costs one level and entering the object's members another. The
            // root reference is at depth 0, its object at 1 and the members at 2, so a limit of 64
            // allows about 32 objects inside each other.
            return object(index, depth + 1);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            plist_get_string_ptr(node, &length);
            // Decoded text takes two bytes a character; a UTF-8 byte stands for at most one.
            spend(length * 2);
            return stringOf(node);
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return flag != 0;
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            // JSON numbers are doubles here, so whole numbers are exact up to 2^53 and rounded to
            // the nearest double above that.
            return static_cast<double>(number);
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return number;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            // The length is read without copying, so the limit is tested before plist_get_data_val
            // allocates its own copy. That copy is then freed here, after QByteArray has taken the
            // bytes.
            spend(dataLength(node));
            plist_get_data_val(node, &bytes, &length);
            const QByteArray data(bytes, static_cast<qsizetype>(length));
            std::free(bytes);
            return QString::fromLatin1(data.toBase64());
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // Property-list dates count from the start of 2001 in UTC. 86400 seconds and 500000
            // microseconds give 2001-01-02T00:00:00.500Z; anything finer than a millisecond is cut
            // off.
            return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
                .addMSecs(static_cast<qint64>(seconds) * 1000 + microseconds / 1000)
                .toString(Qt::ISODateWithMs);
        }
        case PLIST_ARRAY: {
            QJsonArray array;
            for (uint32_t index = 0; index < plist_array_get_size(node); ++index)
                array.append(value(plist_array_get_item(node, index), depth + 1));
            return array;
        }
        case PLIST_DICT: return plainDictionary(node, depth);
        default: return QJsonValue();
        }
    }

private:
    static uint64_t dataLength(plist_t node)
    {
        uint64_t length = 0;
        plist_get_data_ptr(node, &length);
        return length;
    }

    // Counted before the copy is made, so a refused archive never holds the bytes.
    void spend(uint64_t bytes)
    {
        // The amount is capped at one more than the limit before it is added, so a huge length
        // cannot turn negative in the cast or overflow the sum, yet still fails. With a limit of
        // 100 and 40 spent, a length of 2^63 adds 101, and 141 is refused.
        decodedBytes_ += static_cast<qint64>(std::min<uint64_t>(bytes, static_cast<uint64_t>(limits_.maxDecodedBytes) + 1));
        if (decodedBytes_ > limits_.maxDecodedBytes)
            fail(ErrorCode::tooLarge, QStringLiteral("the archive decodes to more text and data than a file of its size holds "
                                                     "(at most %1 bytes)")
                                          .arg(limits_.maxDecodedBytes));
    }

    // The keys are looked up by name, never listed: libplist asserts (aborts) when it lists a key
    // that holds a NUL, and an archive read from disk must not stop the program.
    QJsonObject plainDictionary(plist_t node, int depth)
    {
        QJsonObject result;
        // A key the node lacks stays out of the result, while a key that refers to "$null" is
        // inserted with a JSON null. Readers of the JSON can tell the two apart.
        for (const char* key : knownKeys())
            if (plist_t item = dictItem(node, key))
                result.insert(QString::fromLatin1(key), value(item, depth + 1));
        return result;
    }

    // One list serves all kinds of object. A key that is not in it is dropped without an error, so
    // a field that is to be read must have its name here.
    static const std::vector<const char*>& knownKeys()
    {
        // The library root and queue, and the stored forms of archived songs, playlists and references.
        static const std::vector<const char*> keys{
            "allSongs", "sortedSongs", "userPlaylists", "queue", "lastImported", "lastUpdated", "lastFileScan",
            "lastFileRescan", "originalRefs", "albumArtistName", "albumTitle", "albumTrackCount", "albumTrackNumber",
            "artistName", "assetURLString", "bitrate", "composer", "dateAdded", "dateImported", "dateLastPlayed",
            "dateReleased", "discCount", "discNumber", "fileSize", "filename", "format", "genre", "isFavorite", "isHidden",
            "isPartOfCompilation", "isSystemLibraryItem", "lyrics", "name", "normalizationGainDb", "playCount",
            "playbackDuration", "playsShuffled", "sampleRate", "skipCount", "skipWhenShuffling", "songRefs", "songTitle",
            "sortDirection", "sortField", "timedLyrics", "title", "trackNumber", "viewMode", "yearReleased", "uuid",
            "id", "lines", "text", "time", "isCompilation", "totalTrackCount", "releaseYear", "songs"};
        return keys;
    }

    // Follows "$class" to the class record and reads its "$classname". The record is taken
    // straight from the table, because object() would ask it for a class of its own. An object
    // without a class reference gives an empty name, which object() refuses.
    QString className(plist_t object)
    {
        plist_t reference = dictItem(object, "$class");
        if (!reference || plist_get_node_type(reference) != PLIST_UID)
            return {};
        uint64_t index = 0;
        plist_get_uid_val(reference, &index);
        if (index >= count_)
            fail(ErrorCode::badReference, QStringLiteral("a class reference points outside the archive"));
        plist_t name = dictItem(plist_array_get_item(objects_, static_cast<uint32_t>(index)), "$classname");
        if (!name || plist_get_node_type(name) != PLIST_STRING)
            fail(ErrorCode::notAnArchive, QStringLiteral("a class has no name"));
        return stringOf(name);
    }

    QJsonValue object(uint64_t index, int depth)
    {
        // Must come before the cast to 32 bits below: index 4294967296 would otherwise become 0
        // and quietly pick the first entry.
        if (index >= count_)
            fail(ErrorCode::badReference, QStringLiteral("a reference points outside the archive"));
        // The set holds the objects on the path now being decoded, not those already finished. A
        // song reached from two lists is therefore decoded twice, while an object that contains
        // itself is refused.
        if (inProgress_.contains(index))
            fail(ErrorCode::cycle, QStringLiteral("the archive's references form a cycle"));
        plist_t node = plist_array_get_item(objects_, static_cast<uint32_t>(index));
        // Keyed archives write nil as a reference to the text "$null". The test is made on table
        // entries, so the same text stored inline stays a string.
        if (plist_get_node_type(node) == PLIST_STRING && stringOf(node) == QLatin1String("$null"))
            return QJsonValue();
        // Strings, numbers and other bare entries have no class to check. They are not entered in
        // inProgress_ either, so a loop through a bare array is ended by the depth limit.
        if (plist_get_node_type(node) != PLIST_DICT)
            return value(node, depth);
        const QString name = className(node);
        if (name.isEmpty())
            fail(ErrorCode::notAnArchive, QStringLiteral("an object has no class"));
        if (!isStandardClass(name) && !allowed_(name))
            fail(ErrorCode::classNotAllowed, QStringLiteral("class not allowed: ") + name);
        // The entry is taken out again once the object is done, or a second, harmless reference to
        // it would look like a cycle. After an exception it stays in, which ends the use of this
        // decoder.
        inProgress_.insert(index);
        QJsonValue result = standardValue(name, node, depth);
        inProgress_.remove(index);
        return result;
    }

    QJsonValue standardValue(const QString& name, plist_t node, int depth)
    {
        if (name == QLatin1String("NSNull"))
            return QJsonValue();
        if (name.endsWith(QLatin1String("String")) || name == QLatin1String("NSURL") || name == QLatin1String("NSUUID")) {
            // Strings keep their text under "NS.string" and URLs under "NS.relative". With neither
            // key the result is an empty string, not null.
            plist_t text = dictItem(node, "NS.string");
            if (!text)
                text = dictItem(node, "NS.relative");
            return text ? value(text, depth + 1) : QJsonValue(QString());
        }
        if (name == QLatin1String("NSDate")) {
            plist_t time = dictItem(node, "NS.time");
            double seconds = 0;
            if (time && plist_get_node_type(time) == PLIST_REAL)
                plist_get_real_val(time, &seconds);
            else if (time && plist_get_node_type(time) == PLIST_UINT) {
                uint64_t whole = 0;
                plist_get_uint_val(time, &whole);
                seconds = static_cast<double>(whole);
            }
            // Tested before the cast, since converting NaN, infinity or an oversized double to an
            // integer is undefined. The bound of 1.0e11 seconds is about 3,170 years either way
            // and makes 1.0e14 milliseconds, which fits in 64 bits.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e11)
                return QJsonValue();
            return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
                .addMSecs(static_cast<qint64>(seconds * 1000.0))
                .toString(Qt::ISODateWithMs);
        }
        if (name.endsWith(QLatin1String("Data"))) {
            plist_t data = dictItem(node, "NS.data");
            return data ? value(data, depth + 1) : QJsonValue(QString());
        }
        if (name.endsWith(QLatin1String("Dictionary"))) {
            plist_t keys = dictItem(node, "NS.keys");
            plist_t values = dictItem(node, "NS.objects");
            QJsonObject result;
            if (!keys || !values || plist_get_node_type(keys) != PLIST_ARRAY || plist_get_node_type(values) != PLIST_ARRAY)
                return result;
            // Keys and values are parallel arrays, and the shorter one sets the count, so a
            // surplus on either side is ignored. A pair whose key is not text is skipped without
            // decoding its value; for a repeated key the later value wins.
            const uint32_t size = std::min(plist_array_get_size(keys), plist_array_get_size(values));
            for (uint32_t index = 0; index < size; ++index) {
                const QJsonValue key = value(plist_array_get_item(keys, index), depth + 1);
                if (key.isString())
                    result.insert(key.toString(), value(plist_array_get_item(values, index), depth + 1));
            }
            return result;
        }
        if (name.endsWith(QLatin1String("Array")) || name.endsWith(QLatin1String("Set"))) {
            plist_t values = dictItem(node, "NS.objects");
            // The inner array is read at the object's own depth, so the wrapper costs no extra
            // level. Sets also become JSON arrays in stored order, and a missing list gives an
            // empty array.
            return values && plist_get_node_type(values) == PLIST_ARRAY ? value(values, depth) : QJsonValue(QJsonArray());
        }
        if (name == QLatin1String("NSNumber"))
            return QJsonValue();
        QJsonObject result = plainDictionary(node, depth);
        // "$class" is not among the known keys, so it has to be added here for readers to tell
        // which kind of object they hold.
        result.insert(QStringLiteral("$class"), name);
        return result;
    }

    // Borrowed from the tree that decodeRoot owns.
    plist_t objects_;
    uint64_t count_;
    const std::function<bool(const QString&)>& allowed_;
    const Limits& limits_;
    qint64 nodes_ = 0;
    qint64 decodedBytes_ = 0;
    const std::chrono::steady_clock::time_point deadline_;
    QSet<uint64_t> inProgress_;
};

} // namespace

Limits Limits::fittedTo(qint64 fileBytes)
{
    Limits limits;
    // Clamping first keeps the products below from overflowing or going negative. A file of
    // 1,048,576 bytes may decode to 100,000 + 8 x 1,048,576 = 8,488,608 values and 4 + 64 = 68
    // MiB. The fixed ceilings take over at 2,487,500 bytes for values and at just under 4 MiB for
    // decoded bytes. Depth and duration do not depend on the size.
    const qint64 size = std::clamp<qint64>(fileBytes, 0, limits.maxBytes);
    limits.maxNodes = std::min(limits.maxNodes, baseValues + valuesPerByte * size);
    limits.maxDecodedBytes = std::min(limits.maxDecodedBytes, baseDecodedBytes + decodedBytesPerByte * size);
    return limits;
}

QJsonValue decodeRoot(const QByteArray& bytes, const std::function<bool(const QString&)>& isAllowedClass, const Limits& limits)
{
    // The second bound holds even if a caller raises maxBytes, and keeps the casts to 32 bits
    // below lossless.
    if (bytes.size() > limits.maxBytes || bytes.size() > std::numeric_limits<int32_t>::max())
        fail(ErrorCode::tooLarge, QStringLiteral("the archive is too large"));
    plist_t parsed = nullptr;
    // The marker must be the very first bytes. Input with leading blanks or of another format is
    // not parsed, so parsed stays null and is refused below.
    if (bytes.startsWith("bplist00"))
        plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &parsed);
    else if (bytes.startsWith("<?xml") || bytes.startsWith("<plist"))
        plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &parsed);
    // Takes ownership before the first check that can throw, so the tree is freed on failure too.
    // It must also outlive the decoder, which reads from it; the returned JSON holds copies.
    const PlistHandle root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        fail(ErrorCode::notAnArchive, QStringLiteral("not a property list"));
    plist_t objects = dictItem(parsed, "$objects");
    plist_t top = dictItem(parsed, "$top");
    plist_t rootReference = top ? dictItem(top, "root") : nullptr;
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !rootReference
        || plist_get_node_type(rootReference) != PLIST_UID)
        fail(ErrorCode::notAnArchive, QStringLiteral("not a keyed archive"));
    Decoder decoder(objects, isAllowedClass, limits);
    return decoder.value(rootReference, 0);
}

} // namespace Tolva::LegacyKeyedArchive
