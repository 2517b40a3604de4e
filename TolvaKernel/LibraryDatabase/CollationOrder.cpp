#include "TolvaKernel/LibraryDatabase/CollationOrder.h"

#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace Tolva::CollationOrder {

namespace {

// The collator the localised comparison uses: the user's locale, English for the C locale, case
// ignored. Should the two ever differ, the check in `sorted` notices and the result stays right.
QCollator localeCollator()
{
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// For each row, the rank of its text in `term` among all distinct texts of that term; texts the
// collator holds equal share a rank.
std::vector<int> ranksOf(const std::vector<Terms>& rows, std::size_t term, const QCollator& collator)
{
    QHash<QString, int> distinct;
    std::vector<QCollatorSortKey> keys;
    std::vector<int> ranks(rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const QString& text = rows[index][term];
        auto found = distinct.constFind(text);
        if (found == distinct.constEnd()) {
            found = distinct.insert(text, int(keys.size()));
            keys.push_back(collator.sortKey(text));
        }
        ranks[index] = *found;
    }
    std::vector<int> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<int> rankOfKey(keys.size());
    int rank = 0;
    for (std::size_t position = 0; position < byKey.size(); ++position) {
        if (position > 0 && keys[byKey[position - 1]].compare(keys[byKey[position]]) != 0)
            ++rank;
        rankOfKey[byKey[position]] = rank;
    }
    for (int& value : ranks)
        value = rankOfKey[value];
    return ranks;
}

int compareRows(const Terms& a, const Terms& b)
{
    for (std::size_t term = 0; term < a.size(); ++term) {
        if (const int order = UnicodeSQLFunctions::compareCaseInsensitive(a[term], b[term]))
            return order;
    }
    return 0;
}

} // namespace

std::vector<std::size_t> sorted(const std::vector<Terms>& rows)
{
    const QCollator collator = localeCollator();
    std::array<std::vector<int>, std::tuple_size_v<Terms>> ranks;
    for (std::size_t term = 0; term < ranks.size(); ++term)
        ranks[term] = ranksOf(rows, term, collator);

    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const std::vector<int>& rank : ranks) {
            if (rank[a] != rank[b])
                return rank[a] < rank[b];
        }
        return false;
    });

    for (std::size_t position = 1; position < order.size(); ++position) {
        if (compareRows(rows[order[position - 1]], rows[order[position]]) > 0) {
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return compareRows(rows[a], rows[b]) < 0; });
            break;
        }
    }
    return order;
}

} // namespace Tolva::CollationOrder
