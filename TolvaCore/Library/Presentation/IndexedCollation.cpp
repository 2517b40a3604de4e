#include "TolvaCore/Library/Presentation/IndexedCollation.h"

#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <QCollator>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <string>

namespace Tolva {

struct IndexedCollation::Index {
    QString localeName;
    QStringList titles;
    // Null when ICU could not make an index for the locale; everything then lands in one section.
    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> buckets;
    std::vector<int> sectionOfBucket;
    std::unique_ptr<icu::Collator> collator;
    // The first code points of the collator's contractions (and prefix contexts): a text beginning
    // with one may weigh its first character by what follows it.
    icu::UnicodeSet contractionStarts;
};

namespace {

const QString catchAllTitle = QStringLiteral("#");

// A view of the text's UTF-16 storage, without a copy.
icu::UnicodeString aliasOf(const QString& text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// The C locale has no letters of its own; it indexes and orders as English, as the sort prefixes do.
icu::Locale icuLocaleOf(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US");
    return icu::Locale(locale.name().toLatin1().constData());
}

std::string sortKeyOf(const icu::Collator& collator, const QString& text)
{
    const icu::UnicodeString alias = aliasOf(text);
    std::string key(64, '\0');
    int32_t length = collator.getSortKey(alias, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = collator.getSortKey(alias, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    key.resize(static_cast<std::size_t>(std::max<int32_t>(length, 0)));
    return key;
}

icu::UnicodeSet contractionStartsOf(const icu::Collator* collator)
{
    icu::UnicodeSet starts;
    const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(collator);
    icu::UnicodeSet contractions;
    UErrorCode status = U_ZERO_ERROR;
    if (rules)
        ucol_getContractionsAndExpansions(rules->toUCollator(), contractions.toUSet(), nullptr, true, &status);
    if (!rules || U_FAILURE(status)) {
        // Unknown contractions: no leading character decides alone.
        starts.add(0, 0x10FFFF);
        return starts;
    }
    for (icu::UnicodeSetIterator entry(contractions); entry.next();)
        starts.add(entry.isString() ? entry.getString().char32At(0) : entry.getCodepoint());
    return starts;
}

} // namespace

IndexedCollation::IndexedCollation(const QLocale& locale)
{
    auto index = std::make_unique<Index>();
    index->localeName = locale.name();
    const icu::Locale icuLocale = icuLocaleOf(locale);

    UErrorCode status = U_ZERO_ERROR;
    icu::AlphabeticIndex builder(icuLocale, status);
    if (U_SUCCESS(status))
        index->buckets.reset(builder.buildImmutableIndex(status));
    if (U_FAILURE(status))
        index->buckets.reset();
    if (index->buckets) {
        // ICU keeps separate buckets for what sorts before, between and after the letters; the list
        // shows one "#" section, last, for all of them.
        for (int32_t bucket = 0; bucket < index->buckets->getBucketCount(); ++bucket) {
            const icu::AlphabeticIndex::Bucket* entry = index->buckets->getBucket(bucket);
            if (entry->getLabelType() == U_ALPHAINDEX_NORMAL) {
                index->sectionOfBucket.push_back(static_cast<int>(index->titles.size()));
                const icu::UnicodeString& label = entry->getLabel();
                index->titles << QString::fromUtf16(label.getBuffer(), label.length());
            } else {
                index->sectionOfBucket.push_back(-1);
            }
        }
    }
    index->titles << catchAllTitle;
    const int catchAll = static_cast<int>(index->titles.size()) - 1;
    std::replace(index->sectionOfBucket.begin(), index->sectionOfBucket.end(), -1, catchAll);

    status = U_ZERO_ERROR;
    index->collator.reset(icu::Collator::createInstance(icuLocale, status));
    if (U_FAILURE(status))
        index->collator.reset();
    index->contractionStarts = contractionStartsOf(index->collator.get());
    index_ = std::move(index);
}

IndexedCollation::~IndexedCollation() = default;

std::shared_ptr<const IndexedCollation> IndexedCollation::current()
{
    static std::mutex mutex;
    static std::shared_ptr<const IndexedCollation> made;
    const QLocale locale;
    std::lock_guard lock(mutex);
    if (!made || made->localeName() != locale.name())
        made = std::make_shared<const IndexedCollation>(locale);
    return made;
}

const QString& IndexedCollation::localeName() const
{
    return index_->localeName;
}

const QStringList& IndexedCollation::sectionTitles() const
{
    return index_->titles;
}

int IndexedCollation::sectionCount() const
{
    return static_cast<int>(index_->titles.size());
}

int IndexedCollation::bucketFor(const QString& text) const
{
    if (!index_->buckets)
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t bucket = index_->buckets->getBucketIndex(aliasOf(text), status);
    if (U_FAILURE(status) || bucket < 0 || bucket >= static_cast<int32_t>(index_->sectionOfBucket.size()))
        return -1;
    return bucket;
}

int IndexedCollation::sectionFor(const QString& text) const
{
    const int bucket = bucketFor(text);
    return bucket < 0 ? sectionCount() - 1 : index_->sectionOfBucket[static_cast<std::size_t>(bucket)];
}

int IndexedCollation::sectionDecidedBy(char16_t leading) const
{
    const QChar character(leading);
    if (character.isSurrogate() || character.combiningClass() != 0 || index_->contractionStarts.contains(leading))
        return -1;
    const QString decomposed = QString(character).normalized(QString::NormalizationForm_D);
    if (!decomposed.isEmpty() && index_->contractionStarts.contains(decomposed.at(0).unicode()))
        return -1;
    // Buckets follow the primary order, and no text weighs less than its first character alone nor
    // more than that character before a run of U+FFFF, which outweighs every other character. When
    // both bounds fall in one bucket, so does every text between them.
    const int lowest = bucketFor(QString(character));
    const int highest = bucketFor(QString(character) + QString(4, QChar(0xFFFF)));
    if (lowest < 0 || lowest != highest)
        return -1;
    return index_->sectionOfBucket[static_cast<std::size_t>(lowest)];
}

SectionLookup::SectionLookup(const IndexedCollation& collation) : collation_(collation), byLeading_(0x10000, unknown)
{
}

int SectionLookup::sectionFor(const QString& text)
{
    if (text.isEmpty())
        return collation_.sectionFor(text);
    std::int16_t& decided = byLeading_[text.at(0).unicode()];
    if (decided == unknown)
        decided = static_cast<std::int16_t>(collation_.sectionDecidedBy(text.at(0).unicode()));
    return decided == undecided ? collation_.sectionFor(text) : decided;
}

std::vector<std::size_t> IndexedCollation::collationOrder(const std::vector<QString>& texts) const
{
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (!index_->collator) {
        QCollator fallback;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return fallback.compare(texts[a], texts[b]) < 0; });
        return order;
    }
    // Sort keys are made once per text, so the sort itself compares bytes. A collator is cloned per
    // call: the shared one is never used from two threads at once.
    const std::unique_ptr<icu::Collator> collator(index_->collator->clone());
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts)
        keys.push_back(sortKeyOf(*collator, text));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

} // namespace Tolva
