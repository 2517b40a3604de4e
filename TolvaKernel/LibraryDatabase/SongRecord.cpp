/*
 * Moves a song between its forms: the song entity, a row of `songs`, the parameters of a statement
 * and a JSON object. One list of column names and one tuple of field references stand in the same
 * order, and a visitor walks them in pairs; row reading, binding and the JSON coding go through
 * that visitor, and the SQL texts are built from the same names. Reads that are given the database
 * also correct the gain once the row is decoded. The last function turns a row's filename and
 * stored URL into the URL of the audio.
 */
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "TolvaKernel/LibraryDatabase/DerivedSongColumns.h"
#include "TolvaKernel/LibraryDatabase/GainRescaleFill.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/StoredDate.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include "TolvaModel/Entities/Song.h"

#include <QJsonValue>

#include <tuple>

namespace Tolva {

namespace {

enum Column {
    cId, cAssetURL, cFilename, cTitle, cArtistName, cAlbumArtistName, cAlbumTitle, cComposer, cGenre,
    cAlbumTrackNumber, cAlbumTrackCount, cDiscNumber, cDiscCount, cPlaybackDuration, cDateAdded, cDateImported,
    cDateReleased, cYearReleased, cIsPartOfCompilation, cIsSystemLibraryItem, cFormat, cFileSize, cBitrate,
    cSampleRate, cNormalizationGainDb,
};

// Order is the contract here: name k belongs to field k of fieldsOf, and updateStatement relies on
// "id" being first. A new column goes into both places at the same position, and the array size of
// 25 grows here, in columnNames and in Columns.
constexpr std::array<const char*, 25> names = {
    "id", "asset_url", "filename", "title", "artist_name", "album_artist_name", "album_title", "composer", "genre",
    "album_track_number", "album_track_count", "disc_number", "disc_count", "playback_duration", "date_added",
    "date_imported", "date_released", "year_released", "is_part_of_compilation", "is_system_library_item", "format",
    "file_size", "bitrate", "sample_rate", "normalization_gain_db",
};

// Ties references, not copies, so writing through the tuple fills the record, and a const record
// gives const references. The same tuple serves the visitor and operator==, so a field left out
// here is neither stored nor compared.
template <class Record>
auto fieldsOf(Record& r)
{
    return std::tie(r.id, r.assetURL, r.filename, r.title, r.artistName, r.albumArtistName, r.albumTitle, r.composer,
                    r.genre, r.albumTrackNumber, r.albumTrackCount, r.discNumber, r.discCount, r.playbackDuration,
                    r.dateAdded, r.dateImported, r.dateReleased, r.yearReleased, r.isPartOfCompilation,
                    r.isSystemLibraryItem, r.format, r.fileSize, r.bitrate, r.sampleRate, r.normalizationGainDb);
}

// Calls visit(columnName, field) for each of the 25 fields, in column order.
template <class Record, class Visit>
void forEachField(Record& record, Visit&& visit)
{
    std::size_t index = 0;
    // The comma fold evaluates from left to right, so index++ gives the first field names[0], the
    // second names[1] and so on.
    std::apply([&](auto&... field) { (visit(names[index++], field), ...); }, fieldsOf(record));
}

// Puts each column name in place of "%" in `format` and joins the results: with ", " and ":%" the
// text begins ":id, :asset_url". The replacement loop searches from the start again, so it ends
// only because no column name contains "%".
std::string joinedColumns(const char* separator, const char* format)
{
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0)
            text += separator;
        std::string item = format;
        for (std::size_t at; (at = item.find('%')) != std::string::npos;)
            item.replace(at, 1, names[index]);
        text += item;
    }
    return text;
}

[[noreturn]] void failKey(const char* key, const char* problem)
{
    throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("decoding a song record"),
                               QStringLiteral("key %1 %2").arg(QString::fromUtf8(key), QString::fromUtf8(problem)));
}

// Coded-form readers and writers by field type.
void encodeValue(QJsonObject& object, const char* key, const QString& value) { object.insert(QLatin1String(key), value); }
void encodeValue(QJsonObject& object, const char* key, qint64 value) { object.insert(QLatin1String(key), value); }
void encodeValue(QJsonObject& object, const char* key, double value) { object.insert(QLatin1String(key), value); }
void encodeValue(QJsonObject& object, const char* key, bool value) { object.insert(QLatin1String(key), value); }
void encodeValue(QJsonObject& object, const char* key, const QDateTime& value)
{
    object.insert(QLatin1String(key), StoredDate::text(value));
}
// An absent value writes no key, which the optional decodeValue reads back as absent. The
// overloads for plain types must be declared above this template: the inner call finds them by
// ordinary lookup here, since its argument types do not belong to this namespace.
template <class T>
void encodeValue(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value)
        encodeValue(object, key, *value);
}

void decodeValue(const QJsonValue& value, const char* key, QString& field)
{
    if (!value.isString())
        failKey(key, "is not text");
    field = value.toString();
}
// Qt reports whole numbers as Double too, so this one test admits both kinds of number.
void decodeValue(const QJsonValue& value, const char* key, qint64& field)
{
    if (!value.isDouble())
        failKey(key, "is not a number");
    field = value.toInteger();
}
void decodeValue(const QJsonValue& value, const char* key, double& field)
{
    if (!value.isDouble())
        failKey(key, "is not a number");
    field = value.toDouble();
}
// Numbers are accepted beside JSON booleans: 0 reads as false, 1 as true.
void decodeValue(const QJsonValue& value, const char* key, bool& field)
{
    if (value.isBool())
        field = value.toBool();
    else if (value.isDouble())
        field = value.toInteger() != 0;
    else
        failKey(key, "is not a boolean");
}
// A value that is not text and a text that does not parse end in the same error.
void decodeValue(const QJsonValue& value, const char* key, QDateTime& field)
{
    const auto date = value.isString() ? StoredDate::parse(value.toString()) : std::nullopt;
    if (!date)
        failKey(key, "is not a date");
    field = *date;
}
// A missing key and an explicit null both clear the field. A value that is present but of the
// wrong type still throws, and the field is then left as it was, because the assignment comes
// after the decoding.
template <class T>
void decodeValue(const QJsonValue& value, const char* key, std::optional<T>& field)
{
    if (value.isUndefined() || value.isNull()) {
        field.reset();
        return;
    }
    T present{};
    decodeValue(value, key, present);
    field = std::move(present);
}

// Judges the text alone, without touching the disk. Whole components are compared, so "a/../b.mp3"
// is refused while "a..b.mp3" passes.
bool isSafeRelativePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0')))
        return false;
    const QStringList components = path.split(QLatin1Char('/'));
    return !components.contains(QStringLiteral(".."));
}

} // namespace

const std::array<const char*, 25>& SongRecord::columnNames()
{
    return names;
}

SongRecord SongRecord::fromSong(const Song& song)
{
    // Widening keeps the float's exact value, not its decimal spelling: 0.1f becomes about
    // 0.10000000149, which does not equal the double 0.1.
    const auto widened = [](std::optional<float> value) {
        return value ? std::optional<double>(double(*value)) : std::nullopt;
    };
    SongRecord record;
    record.id = song.identifier();
    // Full encoding stores a space as "%20", so that the strict parse in resolvedAssetURL accepts
    // the text.
    record.assetURL = song.assetUrl().toString(QUrl::FullyEncoded);
    // An identifier containing "://" is stored here as well; resolvedAssetURL passes over such a
    // filename and uses assetURL.
    record.filename = song.identifier();
    record.title = song.title();
    record.artistName = song.artistName();
    record.albumArtistName = song.albumArtistName();
    record.albumTitle = song.albumTitle();
    record.composer = song.composer();
    record.genre = song.genre();
    record.albumTrackNumber = song.albumTrackNumber();
    record.albumTrackCount = song.albumTrackCount();
    record.discNumber = song.discNumber();
    record.discCount = song.discCount();
    record.playbackDuration = song.playbackDuration();
    record.dateAdded = song.dateAdded();
    record.dateImported = song.dateImported();
    record.dateReleased = song.dateReleased();
    if (const auto year = song.yearReleased())
        record.yearReleased = *year;
    record.isPartOfCompilation = song.isPartOfCompilation();
    record.isSystemLibraryItem = song.isSystemLibraryItem();
    record.format = song.format();
    record.fileSize = song.fileSize();
    record.bitrate = song.bitrate();
    record.sampleRate = widened(song.sampleRate());
    record.normalizationGainDb = widened(song.normalizationGainDb());
    return record;
}

// Exact comparison: an absent title differs from an empty one, and floating-point fields get no
// tolerance.
bool SongRecord::operator==(const SongRecord& other) const
{
    return fieldsOf(*this) == fieldsOf(other);
}

// Slot k receives the result position of names[k], so a query may select the columns in another
// order.
SongRecord::Columns::Columns(const SQLite::Statement& statement)
{
    const RowCoding::ColumnIndex columns(statement);
    for (std::size_t index = 0; index < names.size(); ++index)
        index_[index] = columns[names[index]];
}

// Leaves the gain as the row stores it. A caller using this form directly has to apply
// GainRescaleFill::Reading itself, as the two forms below do.
SongRecord SongRecord::decode(const SQLite::Statement& row, const Columns& columns)
{
    SongRecord record;
    std::size_t index = 0;
    forEachField(record, [&](const char* column, auto& field) {
        RowCoding::read(row, columns.index_[index++], column, field);
    });
    return record;
}

SongRecord SongRecord::decode(SQLite::Database& db, const SQLite::Statement& row)
{
    SongRecord record = decode(row, Columns(row));
    // The correction is looked up by identifier, so it has to follow the decoding.
    GainRescaleFill::Reading(db).correct(record.id, record.normalizationGainDb);
    return record;
}

std::vector<SongRecord> SongRecord::decodeAll(SQLite::Database& db, SQLite::Statement& statement)
{
    std::vector<SongRecord> records;
    std::optional<Columns> columns;
    std::optional<GainRescaleFill::Reading> gains;
    while (statement.executeStep()) {
        // Set up at the first row and kept for the rest, so a result without rows costs neither
        // the column lookup nor the gain reading.
        if (!columns) {
            columns.emplace(statement);
            gains.emplace(db);
        }
        records.push_back(decode(statement, *columns));
        gains->correct(records.back().id, records.back().normalizationGainDb);
    }
    return records;
}

void SongRecord::bindNamed(SQLite::Statement& statement) const
{
    forEachField(*this, [&](const char* column, const auto& field) { RowCoding::bindNamed(statement, column, field); });
}

void SongRecord::bindInColumnOrder(SQLite::Statement& statement) const
{
    int index = 0;
    forEachField(*this, [&](const char*, const auto& field) { RowCoding::bind(statement, ++index, field); });
}

const std::string& SongRecord::insertStatement()
{
    // SQLite numbers named parameters by first appearance, so ":id" is 1 and
    // ":normalization_gain_db" is 25. That is why bindInColumnOrder fits this text as well as
    // bindNamed.
    static const std::string sql = "INSERT INTO songs (" + joinedColumns(", ", "%") + ") VALUES (" +
                                   joinedColumns(", ", ":%") + ")";
    return sql;
}

const std::string& SongRecord::insertWithDerivedStatement()
{
    // Each bare "?" takes the number after the highest so far, here 26, 27 and 28. Their count
    // must equal the number of names in derivedColumnNames.
    static const std::string sql = "INSERT INTO songs (" + joinedColumns(", ", "%") + ", " +
                                   LibrarySchema::derivedColumnNames() + ") VALUES (" + joinedColumns(", ", ":%") +
                                   ", ?, ?, ?)";
    return sql;
}

void SongRecord::bindForInsertWithDerived(SQLite::Statement& statement, const DerivedSongColumns& derived) const
{
    bindInColumnOrder(statement);
    // The first derived value goes to parameter 25 + 1 = 26, right after the record's own fields.
    derived.bind(statement, int(names.size()) + 1);
}

const std::string& SongRecord::updateStatement()
{
    // Starts at 1 because the identifier selects the row and is not assigned. ":asset_url"
    // therefore becomes parameter 1 and ":id" the last, so this statement needs bindNamed: binding
    // in column order would put the identifier into asset_url.
    static const std::string sql = [] {
        std::string assignments;
        for (std::size_t index = 1; index < names.size(); ++index) {
            if (index > 1)
                assignments += ", ";
            assignments += std::string(names[index]) + " = :" + names[index];
        }
        return "UPDATE songs SET " + assignments + " WHERE id = :id";
    }();
    return sql;
}

QJsonObject SongRecord::encoded() const
{
    QJsonObject object;
    forEachField(*this, [&](const char* key, const auto& field) { encodeValue(object, key, field); });
    return object;
}

SongRecord SongRecord::decoded(const QJsonObject& object)
{
    SongRecord record;
    forEachField(record, [&](const char* key, auto& field) {
        const QJsonValue value = object.value(QLatin1String(key));
        using Field = std::decay_t<decltype(field)>;
        // Fields outside these four optional types are required, so their absence is reported as
        // missing rather than as a wrong type. An optional of another type has to be added to this
        // list, or its absent values would throw.
        if constexpr (!std::is_same_v<Field, std::optional<QString>> && !std::is_same_v<Field, std::optional<qint64>> &&
                      !std::is_same_v<Field, std::optional<double>> &&
                      !std::is_same_v<Field, std::optional<QDateTime>>) {
            if (value.isUndefined() || value.isNull())
                failKey(key, "is missing");
        }
        decodeValue(value, key, field);
    });
    return record;
}

std::optional<QUrl> SongRecord::resolvedAssetURL(const std::optional<QString>& filename, const QString& assetURL)
{
    // A filename with "://" is a URL, not a path in the music folder, and falls through to
    // assetURL, as an absent or empty one does. A refused path ends in no URL at all instead of
    // falling back; an unknown music folder does fall back.
    if (filename && !filename->isEmpty() && !filename->contains(QStringLiteral("://"))) {
        if (!isSafeRelativePath(*filename))
            return std::nullopt;
        // The listings' rule, so that a row resolves alike wherever it is read (also under "/").
        if (const auto folder = StoredSongURL::musicFolderPath())
            return StoredSongURL::fileInFolder(*folder, *filename);
    }
    const QUrl parsed(assetURL, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty())
        return parsed;
    return QUrl::fromLocalFile(assetURL);
}

} // namespace Tolva
