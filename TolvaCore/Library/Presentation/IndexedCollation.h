#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Tolva {

// The localised index of a language, as an indexed list shows it: its section titles in order (the
// letters of the language's index, then "#" for whatever belongs to no letter), the section a text
// falls in, and the language's collation order. Built on ICU's alphabetic index and collator.
// Immutable once made, and safe to use from any thread.
class IndexedCollation {
public:
    // The collation of the current locale (QLocale()), shared; made anew when that locale changes.
    static std::shared_ptr<const IndexedCollation> current();

    explicit IndexedCollation(const QLocale& locale);
    ~IndexedCollation();
    IndexedCollation(const IndexedCollation&) = delete;
    IndexedCollation& operator=(const IndexedCollation&) = delete;

    const QString& localeName() const;
    const QStringList& sectionTitles() const;
    int sectionCount() const;
    // The section of the text: the letter the index files it under, else the last ("#").
    int sectionFor(const QString& text) const;
    // The section of every text that begins with this code unit, when that unit alone decides it
    // (it starts no contraction and all it can be followed by stays within one section); else -1.
    int sectionDecidedBy(char16_t leading) const;
    // The positions of the texts in collation order; equal texts keep their relative order.
    std::vector<std::size_t> collationOrder(const std::vector<QString>& texts) const;

    // The items, already in display order, cut into sections by their texts (parallel to the items).
    // Within a section the items keep their order; every section is present, empty or not.
    template <class Item>
    std::vector<std::vector<Item>> sectioned(const std::vector<Item>& ordered, const std::vector<QString>& texts) const;

    // The items in collation order of their texts, and that order cut into sections.
    template <class Item>
    std::pair<std::vector<Item>, std::vector<std::vector<Item>>> collated(const std::vector<Item>& items,
                                                                         const std::vector<QString>& texts) const
    {
        std::vector<Item> ordered;
        std::vector<QString> orderedTexts;
        ordered.reserve(items.size());
        orderedTexts.reserve(items.size());
        for (const std::size_t position : collationOrder(texts)) {
            ordered.push_back(items[position]);
            orderedTexts.push_back(texts[position]);
        }
        auto sections = sectioned(ordered, orderedTexts);
        return {std::move(ordered), std::move(sections)};
    }

private:
    // ICU's bucket of the text, before buckets are merged into sections; -1 when there is none.
    int bucketFor(const QString& text) const;
    struct Index;
    std::unique_ptr<const Index> index_;
};

// The sections of many texts from one collation, asking ICU once per leading code unit where that unit
// alone decides the section and once per text otherwise; the same sections as `sectionFor`. Used by
// one thread at a time.
class SectionLookup {
public:
    explicit SectionLookup(const IndexedCollation& collation);
    int sectionFor(const QString& text);

private:
    static constexpr std::int16_t unknown = -2;
    static constexpr std::int16_t undecided = -1;
    const IndexedCollation& collation_;
    // By leading code unit: its section, `undecided`, or `unknown` until asked.
    std::vector<std::int16_t> byLeading_;
};

template <class Item>
std::vector<std::vector<Item>> IndexedCollation::sectioned(const std::vector<Item>& ordered,
                                                           const std::vector<QString>& texts) const
{
    std::vector<std::vector<Item>> sections(static_cast<std::size_t>(sectionCount()));
    SectionLookup lookup(*this);
    for (std::size_t index = 0; index < ordered.size(); ++index)
        sections[static_cast<std::size_t>(lookup.sectionFor(texts[index]))].push_back(ordered[index]);
    return sections;
}

} // namespace Tolva
