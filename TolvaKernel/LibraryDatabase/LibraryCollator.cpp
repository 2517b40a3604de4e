/*
 * Wraps one ICU collator per thread and gives its order in two forms: a direct comparison, and
 * byte keys that sort the same way. The constructor fixes the locale and attributes once, and both
 * forms use that one handle, so they agree. UTF-8 text is first converted into a buffer kept in
 * the handle and then takes the same path as UTF-16 text, so two threads must not share an
 * instance.
 */
#include "TolvaKernel/LibraryDatabase/LibraryCollator.h"

#include <QLocale>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <vector>

namespace Tolva {

struct LibraryCollator::Handle {
    UCollator* collator = nullptr;
    // Reused for UTF-8 conversions.
    std::vector<UChar> utf16;
    ~Handle()
    {
        if (collator)
            ucol_close(collator);
    }
};

namespace {

const UChar* units(QStringView text) { return reinterpret_cast<const UChar*>(text.utf16()); }

} // namespace

LibraryCollator::LibraryCollator() : handle_(std::make_unique<Handle>())
{
    const QLocale system = QLocale::system();
    const QByteArray name = (system.language() == QLocale::C ? QLocale(QLocale::English) : system).name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    handle_->collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status) || !handle_->collator) {
        // ICU always has its root collation; a locale it cannot open orders by that.
        status = U_ZERO_ERROR;
        handle_->collator = ucol_open("", &status);
    }
    // ICU calls do nothing when handed a failed status, so it is cleared first; a failure in one
    // of these calls would also skip those after it.
    status = U_ZERO_ERROR;
    ucol_setAttribute(handle_->collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // Secondary strength drops case but keeps accents: "Abba" equals "ABBA", while "resume" and
    // "résumé" differ.
    ucol_setAttribute(handle_->collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    // Digits compare one by one, so "10" sorts before "2".
    ucol_setAttribute(handle_->collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(handle_->collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
}

LibraryCollator::~LibraryCollator() = default;

LibraryCollator& LibraryCollator::forThisThread()
{
    thread_local LibraryCollator collator;
    return collator;
}

int LibraryCollator::compare(QStringView a, QStringView b) const
{
    return int(ucol_strcoll(handle_->collator, units(a), int32_t(a.size()), units(b), int32_t(b.size())));
}

void LibraryCollator::appendSortKey(QStringView text, std::string& out) const
{
    const std::size_t start = out.size();
    // Secondary-strength keys of short texts rarely need more than this; a longer one is asked again.
    std::size_t room = std::size_t(text.size()) * 3 + 16;
    for (;;) {
        out.resize(start + room);
        // ICU returns the key's full length, its final 0 byte included, even when that exceeds the
        // room. A text of 5 units starts with 31 bytes; if 40 are needed, the second round has
        // exactly 40. Keys already in `out` before `start` stay as they are.
        const int32_t needed = ucol_getSortKey(handle_->collator, units(text), int32_t(text.size()),
                                               reinterpret_cast<uint8_t*>(out.data() + start), int32_t(room));
        if (needed > 0 && std::size_t(needed) <= room) {
            out.resize(start + std::size_t(needed));
            return;
        }
        if (needed <= 0) {
            // Not a key ICU can give (it never fails for valid input): an empty key sorts first.
            out.resize(start);
            out.push_back('\0');
            return;
        }
        room = std::size_t(needed);
    }
}

void LibraryCollator::appendSortKeyOfUtf8(std::string_view utf8, std::string& out)
{
    std::vector<UChar>& buffer = handle_->utf16;
    // UTF-16 never needs more units than UTF-8 has bytes, so this size always holds the text and
    // its terminator.
    if (buffer.size() < utf8.size() + 1)
        buffer.resize(utf8.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(buffer.data(), int32_t(buffer.size()), &length, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                         nullptr, &status);
    // A failed conversion is keyed as empty text, so the caller still gets a complete key.
    if (U_FAILURE(status))
        length = 0;
    appendSortKey(QStringView(reinterpret_cast<const char16_t*>(buffer.data()), length), out);
}

QString LibraryCollator::identity() const
{
    UErrorCode status = U_ZERO_ERROR;
    const char* locale = ucol_getLocaleByType(handle_->collator, ULOC_VALID_LOCALE, &status);
    UVersionInfo version{};
    ucol_getVersion(handle_->collator, version);
    char versionText[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, versionText);
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(U_SUCCESS(status) && locale ? locale : "root"),
                                      QString::fromLatin1(versionText));
}

} // namespace Tolva
