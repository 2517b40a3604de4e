#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace VeskKitCore {

// The leading articles that sorting ignores ("The Beatles" sorts under B), per language.
namespace LocalizedPrefixes {

const QStringList& english();
const QStringList& spanish();
// Chosen once per process from the language of the user's locale: English, Spanish, or none. A change
// of the system language takes effect at the next launch.
const QStringList& current();
// The list a language code selects: a code beginning "en" English, "es" Spanish, anything else none.
const QStringList& forLanguageCode(const QString& languageCode);
// Tests only: current() answers the list of this language code; none goes back to the locale's choice.
void setLanguageCodeForTesting(const std::optional<QString>& languageCode);

QString strippingPrefix(const QString& text);
// The same in place, which copies nothing when the text is not shared.
void stripPrefix(QString& text);

// Localised, case-insensitive comparison in the user's locale (negative, zero, positive); accents
// count. Callable from any thread.
int localizedCaseInsensitiveCompare(const QString& a, const QString& b);

} // namespace LocalizedPrefixes

// The role of a value that can be ordered by name.
class Sortable {
public:
    virtual ~Sortable() = default;
    virtual QString sortName() const = 0;
    virtual QString sortKey() const { return LocalizedPrefixes::strippingPrefix(sortName()); }
    virtual QString stringForCollation() const = 0;
};

namespace LocalizedPrefixes {

// Orders values (pointers or smart pointers to Sortable) by their sort keys.
template <typename Container>
Container sorted(Container values)
{
    std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return localizedCaseInsensitiveCompare(a->sortKey(), b->sortKey()) < 0;
    });
    return values;
}

} // namespace LocalizedPrefixes
} // namespace VeskKitCore
