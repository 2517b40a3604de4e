// The SQL text functions and collations, called through a connection prepared as the library's are
// and directly: lowering and folding are stable, the SQL and C++ answers agree, and both collations
// order consistently (antisymmetric, reflexive, transitive).
#include "fuzz/FuzzCheck.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QStringDecoder>

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>

using namespace Tolva;
namespace Functions = Tolva::UnicodeSQLFunctions;

namespace {

// Set once by LLVMFuzzerInitialize and shared by every input; both check functions dereference it
// without a null test, so that set-up has to run first.
std::unique_ptr<SQLite::Database> connection;

int sign(int value)
{
    // Comparisons may return any magnitude, so they are cut to -1, 0 or 1 before being negated or
    // compared: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
    return (value > 0) - (value < 0);
}

// The text SQLite hands the functions, read as they read it.
QString asText(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::optional<QString> validUtf8(const std::string& bytes)
{
    // Stateless makes a sequence cut short at the end count as an error instead of waiting for
    // more bytes; ConvertInitialBom keeps a leading byte order mark as a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // The decoder works lazily: converting to QString is what runs it, so hasError() means
    // something only after this line.
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void checkFunctions(const std::string& bytes)
{
    const QString text = asText(bytes);
    const QString lower = Functions::lowercased(text);
    FUZZ_CHECK(Functions::lowercased(lower) == lower);
    const QString searchable = Functions::searchable(text);
    FUZZ_CHECK(Functions::searchable(searchable) == searchable);
    (void)Functions::sortableTransform(text);

    SQLite::Statement query(*connection, "SELECT unicode_lower(?1), unicode_searchable(?1), "
                                         "unicode_sortable_transform(?1), unicode_lower(?2), "
                                         "unicode_searchable(?2), unicode_lower(NULL), unicode_lower(12)");
    // Neither binding copies, so bytes must stay alive and unchanged until the last column is
    // read.
    query.bindNoCopy(1, bytes);
    query.bindNoCopy(2, bytes.data(), int(bytes.size())); // a BLOB
    FUZZ_CHECK(query.executeStep());
    FUZZ_CHECK(asText(query.getColumn(0).getString()) == lower);
    FUZZ_CHECK(asText(query.getColumn(1).getString()) == searchable);
    FUZZ_CHECK(asText(query.getColumn(2).getString()) == Functions::sortableTransform(text));
    const std::optional<QString> blobText = validUtf8(bytes);
    // Malformed UTF-8 is treated differently by type. For the single byte 0xFF, the text argument
    // must give the lowered replacement character, while the same byte as a BLOB must give NULL.
    FUZZ_CHECK(query.getColumn(3).isNull() == !blobText);
    FUZZ_CHECK(query.getColumn(4).isNull() == !blobText);
    if (blobText) {
        FUZZ_CHECK(asText(query.getColumn(3).getString()) == Functions::lowercased(*blobText));
        FUZZ_CHECK(asText(query.getColumn(4).getString()) == Functions::searchable(*blobText));
    }
    FUZZ_CHECK(query.getColumn(5).isNull() && query.getColumn(6).isNull());
}

template <int (*Compare)(const QString&, const QString&)>
void checkOrder(const QString& a, const QString& b, const QString& c, const char* collation)
{
    FUZZ_CHECK(Compare(a, a) == 0);
    const int ab = sign(Compare(a, b));
    FUZZ_CHECK(ab == -sign(Compare(b, a)));
    const int bc = sign(Compare(b, c));
    const int ac = sign(Compare(a, c));
    // With a <= b <= c, a <= c must follow, and a may equal c only when both steps were equal: ab
    // = -1 and bc = 0 require ac = -1. Opposite signs say nothing about ac, so neither branch
    // tests them.
    if (ab <= 0 && bc <= 0)
        FUZZ_CHECK(ac <= 0 && (ac < 0 || (ab == 0 && bc == 0)));
    if (ab >= 0 && bc >= 0)
        FUZZ_CHECK(ac >= 0 && (ac > 0 || (ab == 0 && bc == 0)));

    // Named locals, because the statement keeps pointers into them until it has been stepped and
    // read.
    const std::string a8 = a.toStdString();
    const std::string b8 = b.toStdString();
    // A collation name cannot be a bound parameter, so it is joined into the SQL; callers pass
    // fixed literals.
    SQLite::Statement query(*connection, std::string("SELECT ?1 < ?2 COLLATE ") + collation + ", ?1 = ?2 COLLATE " +
                                             collation + ", ?1 > ?2 COLLATE " + collation);
    query.bindNoCopy(1, a8);
    query.bindNoCopy(2, b8);
    FUZZ_CHECK(query.executeStep());
    FUZZ_CHECK(query.getColumn(0).getInt() == (ab < 0));
    FUZZ_CHECK(query.getColumn(1).getInt() == (ab == 0));
    FUZZ_CHECK(query.getColumn(2).getInt() == (ab > 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Static because the application object must outlive this function, which returns before the
    // first input runs.
    static QCoreApplication application(*argc, *argv);
    connection = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    LibraryDatabase::prepareConnection(*connection);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Short input leaves the later strings empty, and they are still checked; the third takes
    // whatever remains, without the 256 limit.
    const std::string first = input.ConsumeRandomLengthString(256);
    const std::string second = input.ConsumeRandomLengthString(256);
    const std::string third = input.ConsumeRemainingBytesAsString();
    checkFunctions(first);
    // Collations see valid UTF-8 text; SQLite hands them the bytes as they were bound.
    const QString a = asText(first);
    const QString b = asText(second);
    const QString c = asText(third);
    checkOrder<Functions::compareCaseInsensitive>(a, b, c, "unicode_caseinsensitive");
    checkOrder<Functions::compareSortable>(a, b, c, "unicode_sortable");
    return 0;
}
