/*
 * Turns the table of remembered reads into compact JSON and back, and packs that text with zstd.
 * On the way out, encode() drives the small Writer through writeEntry() for each entry, and the
 * caller passes the result to compress(). On the way in, decompress() gives the text back and
 * decode() rebuilds the entries through readEntry(). The functions share no state, but the key
 * names in writeEntry() and readEntry() have to stay the same on both sides. One entry with a bad
 * required field fails the whole document.
 */
#include "TolvaCore/Metadata/MetadataCacheFile.h"

#include "TolvaCore/Metadata/JsonFields.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <zstd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cmath>

namespace Tolva::MetadataCacheFile {

namespace {

// A small JSON writer: QJsonObject keeps its members sorted, which costs quadratic time for 50,000.
class Writer {
public:
    // Appends to the caller's buffer, which has to outlive the writer. The writer does not check
    // nesting: the caller pairs begin() with end() and writes one value after each key.
    explicit Writer(QByteArray& out) : out_(out) {}

    // Writes the name unescaped, so it suits plain literals such as the field names below. File
    // paths go through the QString overload, which escapes them.
    void key(const char* name)
    {
        separate();
        out_ += '"';
        out_ += name;
        out_ += "\":";
        first_ = false;
    }
    void key(const QString& name)
    {
        separate();
        string(name);
        out_ += ':';
        first_ = false;
    }
    // A new object starts without a comma before its first member. end() clears the flag again,
    // because the closed object is itself a member and whatever follows it in the parent needs a
    // comma.
    void begin() { out_ += '{'; first_ = true; }
    void end() { out_ += '}'; first_ = false; }
    void string(const QString& text)
    {
        out_ += '"';
        // Works on UTF-8 bytes: those of 0x80 and above belong to multi-byte characters and pass
        // through unchanged, which JSON allows. Only the quote, the backslash and the control
        // characters need escaping.
        for (const char c : text.toUtf8()) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out_ += escaped;
            } else {
                out_ += c;
            }
        }
        out_ += '"';
    }
    void integer(qint64 value)
    {
        // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out
        // of room and its error code is not looked at.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr - buffer);
    }
    void number(double value)
    {
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(value)) {
            out_ += "null";
            return;
        }
        char buffer[32];
        // Without a format or precision, to_chars writes the shortest text that parses back to the
        // same double, so times and stamps survive a round trip unchanged.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, result.ptr - buffer);
    }
    void boolean(bool value) { out_ += value ? "true" : "false"; }

    // Leaves the key out altogether when there is no value, so the entry stays small and has no
    // null member for it.
    template <typename T, typename Write>
    void optional(const char* name, const std::optional<T>& value, Write write)
    {
        if (value) {
            key(name);
            write(*value);
        }
    }

private:
    void separate()
    {
        if (!first_)
            out_ += ',';
    }
    QByteArray& out_;
    // True while the current object has no member yet. One flag is enough for nested objects,
    // because end() always leaves it false for the parent.
    bool first_ = true;
};

// Writes one entry as a flat object holding the record's fields, the file stamp and the two times.
// The record pointer must not be null.
void writeEntry(Writer& w, const MetadataCacheEntry& entry)
{
    const SongDataContainer& r = *entry.record;
    const auto text = [&w](const QString& value) { w.string(value); };
    const auto integer = [&w](qint64 value) { w.integer(value); };
    const auto number = [&w](double value) { w.number(value); };
    w.begin();
    w.optional("title", r.title, text);
    w.optional("artistName", r.artistName, text);
    w.optional("albumArtistName", r.albumArtistName, text);
    w.optional("composer", r.composer, text);
    w.optional("albumTitle", r.albumTitle, text);
    w.key("albumTrackNumber");
    w.integer(r.albumTrackNumber);
    w.key("albumTrackCount");
    w.integer(r.albumTrackCount);
    w.key("discNumber");
    w.integer(r.discNumber);
    w.key("discCount");
    w.integer(r.discCount);
    if (r.dateReleased) {
        w.key("dateReleased");
        w.number(referenceSeconds(*r.dateReleased));
    }
    w.optional("yearReleased", r.yearReleased, integer);
    w.key("partOfCompilation");
    w.boolean(r.partOfCompilation);
    w.optional("genre", r.genre, text);
    w.optional("plainLyrics", r.plainLyrics, text);
    w.key("playbackDuration");
    // The reader requires this key to hold a number, so a duration that is not finite is stored as
    // 0 instead of the null that number() would write.
    w.number(std::isfinite(r.playbackDuration) ? r.playbackDuration : 0.0);
    w.optional("format", r.format, text);
    w.optional("fileSize", r.fileSize, integer);
    w.optional("bitrate", r.bitrate, integer);
    w.optional("sampleRate", r.sampleRate, number);
    w.optional("normalizationGainDb", r.normalizationGainDb, number);
    w.key("assetURLPath");
    w.string(r.assetURL.toLocalFile());
    w.key("modificationDate");
    w.number(entry.stamp.modificationDate);
    w.key("cachedFileSize");
    w.integer(entry.stamp.size);
    w.key("cachedAt");
    w.number(entry.cachedAt);
    w.key("lastAccessedAt");
    w.number(entry.lastAccessedAt);
    w.end();
}

// Tests the value after narrowing, not before: 1e39 is a finite double but becomes infinite as a
// float. Such a value counts as absent, so it does not fail the entry.
std::optional<float> finiteFloat(const std::optional<double>& value)
{
    if (!value || !std::isfinite(static_cast<float>(*value)))
        return std::nullopt;
    return static_cast<float>(*value);
}

// Rebuilds one entry. The required… calls end the whole decode when their key is missing or has
// the wrong type, so a key added here as required makes files written without it unreadable.
MetadataCacheEntry readEntry(const QJsonObject& o, double loadedAt)
{
    using namespace JsonFields;
    SongDataContainer record(QUrl::fromLocalFile(requiredString(o, QStringLiteral("assetURLPath"))));
    record.title = optionalString(o, QStringLiteral("title"));
    record.artistName = optionalString(o, QStringLiteral("artistName"));
    record.albumArtistName = optionalString(o, QStringLiteral("albumArtistName"));
    record.composer = optionalString(o, QStringLiteral("composer"));
    record.albumTitle = optionalString(o, QStringLiteral("albumTitle"));
    record.albumTrackNumber = requiredInteger(o, QStringLiteral("albumTrackNumber"));
    record.albumTrackCount = requiredInteger(o, QStringLiteral("albumTrackCount"));
    record.discNumber = requiredInteger(o, QStringLiteral("discNumber"));
    record.discCount = requiredInteger(o, QStringLiteral("discCount"));
    if (const auto released = optionalNumber(o, QStringLiteral("dateReleased")))
        record.dateReleased = dateFromReferenceSeconds(*released);
    record.yearReleased = optionalInteger(o, QStringLiteral("yearReleased"));
    record.partOfCompilation = requiredBool(o, QStringLiteral("partOfCompilation"));
    record.genre = optionalString(o, QStringLiteral("genre"));
    record.plainLyrics = optionalString(o, QStringLiteral("plainLyrics"));
    record.playbackDuration = requiredNumber(o, QStringLiteral("playbackDuration"));
    record.format = optionalString(o, QStringLiteral("format"));
    record.fileSize = optionalInteger(o, QStringLiteral("fileSize"));
    record.bitrate = optionalInteger(o, QStringLiteral("bitrate"));
    record.sampleRate = finiteFloat(optionalNumber(o, QStringLiteral("sampleRate")));
    // A gain from an edited file could be anything: it passes the same limits as one read from tags.
    if (const auto gain = finiteFloat(optionalNumber(o, QStringLiteral("normalizationGainDb"))))
        record.normalizationGainDb = TagValues::clampedGain(*gain);
    MetadataCacheEntry entry;
    entry.stamp.modificationDate = requiredNumber(o, QStringLiteral("modificationDate"));
    entry.stamp.size = requiredInteger(o, QStringLiteral("cachedFileSize"));
    // The stored time has to be present but its value is dropped; the entry counts as cached at
    // the moment of loading.
    requiredNumber(o, QStringLiteral("cachedAt"));
    entry.lastAccessedAt = requiredNumber(o, QStringLiteral("lastAccessedAt"));
    entry.cachedAt = loadedAt;
    // Made const and shared only once all fields are set, since nothing may change the record
    // after it enters the table.
    entry.record = std::make_shared<const SongDataContainer>(std::move(record));
    return entry;
}

} // namespace

double now()
{
    // The system clock counts from 1970. The 11,323 days from there to 2001-01-01, at 86,400
    // seconds each, make the 978,307,200 taken off here.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - 978307200.0;
}

QByteArray encode(const MetadataCacheTable& table, double timestamp)
{
    QByteArray out;
    // A guess of 600 bytes per entry that saves repeated growth: 50,000 entries reserve about 30
    // MB up front. Longer entries, such as those with lyrics, simply let the buffer grow.
    out.reserve(static_cast<qsizetype>(table.size()) * 600 + 64);
    Writer w(out);
    w.begin();
    w.key("version");
    w.integer(version);
    w.key("timestamp");
    w.number(timestamp);
    w.key("entries");
    w.begin();
    // The table is unordered, so the same entries can come out in a different order from one run
    // to the next.
    for (const auto& [path, entry] : table) {
        w.key(path);
        writeEntry(w, entry);
    }
    w.end();
    w.end();
    return out;
}

// Parses the whole document or throws; no partial table is returned. The version is handed back
// without being compared, so the caller has to check it before using the entries.
Document decode(const QByteArray& json, double loadedAt)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw CacheFileError(CacheFileErrorCode::notJson, QStringLiteral("metadata cache: not a JSON object"));
    const QJsonObject root = document.object();
    try {
        using namespace JsonFields;
        Document result;
        result.version = requiredInteger(root, QStringLiteral("version"));
        result.timestamp = requiredNumber(root, QStringLiteral("timestamp"));
        const auto entries = root.constFind(QStringLiteral("entries"));
        // A null counts as missing, while any other value that is not an object has the wrong
        // type. An empty object is fine and gives an empty table.
        if (entries == root.constEnd() || entries->isNull())
            throw JsonFieldError{JsonFieldErrorCode::missingKey, QStringLiteral("entries")};
        if (!entries->isObject())
            throw JsonFieldError{JsonFieldErrorCode::wrongType, QStringLiteral("entries")};
        const QJsonObject members = entries->toObject();
        result.entries.reserve(static_cast<std::size_t>(members.size()));
        for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
            if (!member->isObject())
                throw JsonFieldError{JsonFieldErrorCode::wrongType, member.key()};
            result.entries.emplace(member.key(), readEntry(member->toObject(), loadedAt));
        }
        return result;
    } catch (const JsonFields::JsonFieldError& error) {
        // Field errors stay inside this file: callers see one exception type, with the name of the
        // offending key in its message.
        const auto code = error.code == JsonFields::JsonFieldErrorCode::missingKey ? CacheFileErrorCode::missingKey
                                                                        : CacheFileErrorCode::wrongType;
        throw CacheFileError(code, QStringLiteral("metadata cache: bad or missing \"%1\"").arg(error.key));
    }
}

QByteArray compress(const QByteArray& json)
{
    // The bound is zstd's worst case for this input size, so the output cannot be too small even
    // when the data does not shrink.
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<std::size_t>(json.size()))), Qt::Uninitialized);
    const std::size_t written = ZSTD_compress(out.data(), static_cast<std::size_t>(out.size()), json.constData(),
                                              static_cast<std::size_t>(json.size()), 3);
    // Empty bytes report the failure. They cannot be mistaken for a result, since even empty input
    // compresses to a frame with a header.
    if (ZSTD_isError(written))
        return {};
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

std::optional<QByteArray> decompress(const QByteArray& bytes)
{
    // The frame header states the unpacked size, which compress() gets written by using the
    // one-shot call. Bytes that are no frame, or a frame without a stated size, give none, so the
    // caller can still try them as plain JSON.
    const unsigned long long size = ZSTD_getFrameContentSize(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        return std::nullopt;
    // Checked before the allocation, so a header claiming more than 1 GiB costs no memory. Exactly
    // 1 GiB still passes.
    if (size > static_cast<unsigned long long>(maximumDocumentSize))
        throw CacheFileError(CacheFileErrorCode::tooLarge, QStringLiteral("metadata cache: document too large"));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    const std::size_t written = ZSTD_decompress(out.data(), static_cast<std::size_t>(size), bytes.constData(),
                                                static_cast<std::size_t>(bytes.size()));
    // A damaged frame, or one that unpacks to another length than its header states, gives none,
    // so the uninitialized buffer never reaches the caller partly filled.
    if (ZSTD_isError(written) || written != size)
        return std::nullopt;
    return out;
}

} // namespace Tolva::MetadataCacheFile
