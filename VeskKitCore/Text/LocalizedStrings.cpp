/*
 * Answers texts by key from JSON tables and counted nouns from compiled Qt catalogues, trying the
 * user's languages first and English last. The public functions forward to one process-wide
 * Catalog, which loads tables and catalogues on first use and caches them. A single shared mutex
 * guards the language list, the folder and both caches. Cached entries are handed out as shared
 * pointers, so a lookup can go on reading its table after the lock is released, even if the cache
 * is cleared meanwhile.
 */
#include "VeskKitCore/Text/LocalizedStrings.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTranslator>

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace VeskKitCore {

namespace {

using Table = QHash<QString, QString>;

const QString english = QStringLiteral("en");

// Cuts off encoding and modifier, then adds the bare language: "de_DE.UTF-8@euro" gives "de_DE",
// "de". An empty, "C" or "POSIX" name gives an empty list, which leaves only the English that
// lookupOrder() adds.
QStringList languagesOf(const QString& localeName)
{
    QStringList languages;
    const QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return languages;
    languages.append(name);
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    if (language != name)
        languages.append(language);
    return languages;
}

Table parseTable(const QString& path)
{
    Table table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table; // a language without this table: the lookup moves on to English
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qCWarning(Log::kit).noquote() << QStringLiteral("LocalizedStrings: Cannot read %1: %2").arg(path, error.errorString());
        return table;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not a string is left out, so its key counts as missing and the lookup
        // moves on to the next language.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

// Every table is parsed once, on its first lookup, and kept for the process.
class Catalog {
public:
    // Never destroyed: a worker still looking a text up while the process ends would read the tables
    // the end of the process frees.
    static Catalog& shared()
    {
        static Catalog* const catalog = new Catalog;
        return *catalog;
    }

    QString lookup(const QString& key, const QString& tableName)
    {
        for (const QString& language : lookupOrder()) {
            // Holding the pointer keeps the table alive while the iterator is used; the text is
            // copied out before it goes.
            const std::shared_ptr<const Table> table = tableFor(language, tableName);
            const auto found = table->constFind(key);
            // A key that is present with an empty text counts as found, unlike in count(), where
            // an empty translation means none.
            if (found != table->constEnd())
                return *found;
        }
        return QStringLiteral("**") + key + QStringLiteral("**");
    }

    QString count(const char* context, const char* source, long long count)
    {
        // The reduced number only selects the plural form; the digits put into the text below come
        // from the full count.
        const int form = pluralFormNumber(count);
        QString text;
        for (const QString& language : lookupOrder()) {
            const std::shared_ptr<const QTranslator> catalogue = catalogueFor(language);
            text = catalogue ? catalogue->translate(context, source, nullptr, form) : QString();
            if (!text.isEmpty())
                break;
        }
        if (text.isEmpty())
            text = QString::fromUtf8(source);
        // For 1234 in an English locale, "%Ln" becomes "1,234" and "%n" becomes "1234".
        return text.replace(QStringLiteral("%Ln"), QLocale().toString(count))
            .replace(QStringLiteral("%n"), QString::number(count));
    }

    QStringList languages()
    {
        std::shared_lock lock(mutex_);
        return languages_;
    }

    void setLanguages(QStringList languages)
    {
        std::unique_lock lock(mutex_);
        // Both caches are keyed by language, so what they hold stays valid when the list changes.
        languages_ = std::move(languages);
    }

    void setFolder(QString folder)
    {
        std::unique_lock lock(mutex_);
        folder_ = std::move(folder);
        // The cache keys do not include the folder, so tables read from the previous one would
        // otherwise still be served.
        tables_.clear();
    }

private:
    QStringList lookupOrder()
    {
        QStringList languages;
        {
            // The list is copied and the lock released before any table is looked up: tableFor()
            // and catalogueFor() take the same mutex, which must not be locked twice by one
            // thread.
            std::shared_lock lock(mutex_);
            languages = languages_;
        }
        // "en_US" already yields "en", so English is not tried twice.
        if (!languages.contains(english))
            languages.append(english);
        return languages;
    }

    // Plural rules look at the last digits and at whether a count is above one or two, so a count past
    // what a catalogue takes is asked for as one with the same last six digits above a million.
    static int pluralFormNumber(long long count)
    {
        if (count >= 0 && count <= std::numeric_limits<int>::max())
            return static_cast<int>(count);
        // 3,000,000,021 leaves 21 and is asked for as 1,000,021. Negative counts come here too: -5
        // becomes 1,000,005. Taking the remainder before changing the sign keeps even the lowest
        // long long from overflowing.
        const long long lastDigits = count % 1'000'000;
        return static_cast<int>(lastDigits < 0 ? -lastDigits : lastDigits) + 1'000'000;
    }

    // A language without a catalogue is remembered as none, so its absence is looked for once.
    std::shared_ptr<const QTranslator> catalogueFor(const QString& language)
    {
        {
            std::shared_lock lock(mutex_);
            const auto found = catalogues_.find(language);
            if (found != catalogues_.end())
                return found->second;
        }
        // Loading happens outside the lock, so two threads may load the same catalogue at once;
        // try_emplace keeps the first one stored and both callers get that one.
        auto catalogue = std::make_shared<QTranslator>();
        const QString path = LocalizedStrings::catalogueFolder + QStringLiteral("/tolva_") + language + QStringLiteral(".qm");
        std::shared_ptr<const QTranslator> loaded;
        if (catalogue->load(path))
            loaded = std::move(catalogue);
        std::unique_lock lock(mutex_);
        return catalogues_.try_emplace(language, std::move(loaded)).first->second;
    }

    Catalog()
        : languages_(languagesOf(QLocale::system().name()))
        , folder_(LocalizedStrings::resourceFolder)
    {
    }

    std::shared_ptr<const Table> tableFor(const QString& language, const QString& tableName)
    {
        // The id is both cache key and relative path: "es/Library" is read from "es/Library.json"
        // in the folder.
        const QString id = language + QLatin1Char('/') + tableName;
        {
            std::shared_lock lock(mutex_);
            const auto found = tables_.find(id);
            if (found != tables_.end())
                return found->second;
        }
        // Another thread may have filled the slot between the two locks, so it is checked again.
        // Parsing under the exclusive lock makes other lookups wait, but it keeps a table from
        // being parsed twice and ties it to the folder set at that moment. A file that cannot be
        // read is cached as an empty table and not tried again until setFolder() clears the cache.
        std::unique_lock lock(mutex_);
        auto& slot = tables_[id];
        if (!slot)
            slot = std::make_shared<const Table>(parseTable(folder_ + QLatin1Char('/') + id + QStringLiteral(".json")));
        return slot;
    }

    std::shared_mutex mutex_;
    QStringList languages_;
    QString folder_;
    std::map<QString, std::shared_ptr<const Table>> tables_;
    std::map<QString, std::shared_ptr<const QTranslator>> catalogues_;
};

} // namespace

QString localizedString(const QString& key, const QString& table)
{
    return Catalog::shared().lookup(key, table);
}

QString localizedString(const char* key, const char* table)
{
    return localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

QString localizedCount(const char* context, const char* source, long long count)
{
    return Catalog::shared().count(context, source, count);
}

namespace LocalizedStrings {

QStringList userLanguages()
{
    return Catalog::shared().languages();
}

void setLanguageForTesting(const std::optional<QString>& localeName)
{
    Catalog::shared().setLanguages(languagesOf(localeName.value_or(QLocale::system().name())));
}

void setTableFolderForTesting(const std::optional<QString>& folder)
{
    Catalog::shared().setFolder(folder.value_or(resourceFolder));
}

} // namespace LocalizedStrings
} // namespace VeskKitCore
