#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <string>
#include <string_view>

namespace Tolva {

// The order of the library's texts: ICU collation in the user's locale (English for the C locale), case
// ignored, the settings the platform's case-insensitive collator uses. The SQL collations and the
// in-memory sort keys both come from here, so a list sorted by keys is in the order SQL gives.
// A collator serves one thread; `forThisThread` keeps one per thread.
class LibraryCollator {
public:
    static LibraryCollator& forThisThread();

    int compare(QStringView a, QStringView b) const;
    // Appends the text's sort key, which ends in a 0 byte and holds no other: keys appended one after
    // another compare, byte by byte, as their texts compare term by term.
    void appendSortKey(QStringView text, std::string& out) const;
    // The same for UTF-8 text (invalid sequences count as U+FFFD).
    void appendSortKeyOfUtf8(std::string_view utf8, std::string& out);
    // Names the order this collator gives (its locale and ICU's version of its rules): keys made under
    // one name are comparable with keys made under the same name only.
    QString identity() const;

    LibraryCollator(const LibraryCollator&) = delete;
    LibraryCollator& operator=(const LibraryCollator&) = delete;
    ~LibraryCollator();

private:
    LibraryCollator();

    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace Tolva
