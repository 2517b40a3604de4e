// Every text key the code looks up is in its English table, and every translated key is an English one.
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The program's sources, read as they are in the tree the test was built from.
QString sourceRoot()
{
    return QDir::cleanPath(QStringLiteral(TOLVA_TEST_FIXTURES "/../.."));
}

// A C++ string literal's text with its escapes resolved.
QString unescaped(const QString& literal)
{
    QString text;
    for (qsizetype i = 0; i < literal.size(); ++i) {
        if (literal[i] != u'\\' || i + 1 == literal.size()) {
            text += literal[i];
            continue;
        }
        const QChar next = literal[++i];
        if (next == u'u' && i + 4 < literal.size()) {
            text += QChar(char16_t(literal.mid(i + 1, 4).toUShort(nullptr, 16)));
            i += 4;
        } else if (next == u'n') {
            text += u'\n';
        } else {
            text += next;
        }
    }
    return text;
}

struct Use {
    QString key;
    QString table;
    QString where;
};

// Every lookup with a literal key: `localizedString(QStringLiteral("key")[, table])`, with the table
// a literal, a constant of the same file or either side of a choice, and the files' own two-literal
// helpers (`t("key", "table")`, `text("key", "table")`).
// The names of the English tables ("Library", "Playlist", …).
QStringList tableNames()
{
    QStringList names;
    for (const QString& file : QDir(sourceRoot() + QStringLiteral("/resources/strings/en")).entryList({QStringLiteral("*.json")}, QDir::Files))
        names << file.chopped(5);
    return names;
}

// A one-key helper that looks its key up in a fixed table (`playerText("key")`); one defined in a header
// is looked for everywhere, one in a source file only there.
struct Helper {
    QString name;
    QString table;
    QString definedIn;
};

std::vector<Helper> helpersIn(const QString& path, const QString& source)
{
    static const QRegularExpression definition(QStringLiteral(
        R"re(QString\s+(\w+)\((?:const char\*|const QString&)\s*(\w+)\)\s*\{\s*return (?:VeskKitCore::)?localizedString\((?:QString::fromLatin1\()?(\w+)\)?,\s*(?:QStringLiteral\()?"(\w+)"\)?\);)re"));
    std::vector<Helper> helpers;
    for (const auto& match : definition.globalMatch(source))
        if (match.captured(2) == match.captured(3))
            helpers.push_back({match.captured(1), match.captured(4), path});
    return helpers;
}

QString readSource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Lookups through helpers, plain-literal lookups (`localizedString("key", "table")`), notices posted with
// their key (`Notices::post(Notice::Kind::x, "key", …)`, in "Localizable") and listed pairs of a key and its
// table (`{"key", "Table"}` or `{"Table", "key"}`) in tables of ready-made texts.
std::vector<Use> indirectUsesIn(const QString& path, const QString& source, const std::vector<Helper>& helpers)
{
    static const QString literal = QStringLiteral(R"re((?:QStringLiteral\()?"((?:[^"\\]|\\.)*)"\)?)re");
    static const QRegularExpression plain(QStringLiteral(R"re(localizedString\(\s*"((?:[^"\\]|\\.)*)"\s*(?:,\s*"(\w+)"\s*)?\))re"));
    static const QRegularExpression notice(QStringLiteral(R"re(\bNotices::post\(\s*Notice::Kind::\w+,\s*"((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression pair(QStringLiteral(R"re(\{\s*"([\w.]+)",\s*"([\w.]+)"\s*\})re"));
    static const QStringList tables = tableNames();
    const QString where = QDir(sourceRoot()).relativeFilePath(path);
    std::vector<Use> uses;
    for (const auto& match : plain.globalMatch(source))
        uses.push_back({unescaped(match.captured(1)), match.captured(2).isEmpty() ? QStringLiteral("Localizable") : match.captured(2), where});
    for (const auto& match : notice.globalMatch(source))
        uses.push_back({unescaped(match.captured(1)), QStringLiteral("Localizable"), where});
    for (const auto& match : pair.globalMatch(source)) {
        const bool tableSecond = tables.contains(match.captured(2)) && !tables.contains(match.captured(1));
        const bool tableFirst = tables.contains(match.captured(1)) && !tables.contains(match.captured(2));
        // A key is a dotted name ("Playlist.History"); a name with a leading dot is a suffix of something else.
        const auto isKey = [](const QString& text) { return text.contains(u'.') && text.front().isLetter(); };
        if (tableSecond && isKey(match.captured(1)))
            uses.push_back({match.captured(1), match.captured(2), where});
        else if (tableFirst && isKey(match.captured(2)))
            uses.push_back({match.captured(2), match.captured(1), where});
    }
    for (const Helper& helper : helpers) {
        if (!helper.definedIn.endsWith(QLatin1String(".h")) && helper.definedIn != path)
            continue;
        const QRegularExpression call(QStringLiteral(R"re(\b)re") + helper.name + QStringLiteral(R"re(\(\s*)re") + literal + QStringLiteral(R"re(\s*\))re"));
        for (const auto& match : call.globalMatch(source))
            uses.push_back({unescaped(match.captured(1)), helper.table, where});
    }
    return uses;
}

std::vector<Use> usesIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString source = QString::fromUtf8(file.readAll());
    if (!source.contains(QLatin1String("localizedString")))
        return {};
    static const QString literal = QStringLiteral(R"re(QStringLiteral\("((?:[^"\\]|\\.)*)"\))re");
    static const QRegularExpression direct(QStringLiteral(R"re(localizedString\(\s*)re") + literal
                                           + QStringLiteral(R"re(\s*(?:,\s*(?:)re") + literal + QStringLiteral(R"re(|(\w+)))?\s*\))re"));
    static const QRegularExpression choice(QStringLiteral(R"re(localizedString\(\s*[^;?"]{1,100}\?\s*)re") + literal
                                           + QStringLiteral(R"re(\s*:\s*)re") + literal + QStringLiteral(R"re(\s*,\s*)re") + literal);
    static const QRegularExpression helper(QStringLiteral(R"re(\b(?:t|text)\("((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression constant(QStringLiteral(R"re(QString\s+(\w+)\s*=\s*)re") + literal);

    QHash<QString, QString> constants;
    for (const auto& match : constant.globalMatch(source))
        constants.insert(match.captured(1), match.captured(2));
    const QString where = QDir(sourceRoot()).relativeFilePath(path);
    std::vector<Use> uses;
    for (const auto& match : direct.globalMatch(source)) {
        QString table = match.captured(2);
        if (!match.captured(3).isEmpty()) {
            if (!constants.contains(match.captured(3)))
                continue; // a table chosen at run time
            table = constants.value(match.captured(3));
        }
        uses.push_back({unescaped(match.captured(1)), table.isEmpty() ? QStringLiteral("Localizable") : table, where});
    }
    for (const auto& match : choice.globalMatch(source))
        for (int side : {1, 2})
            uses.push_back({unescaped(match.captured(side)), match.captured(3), where});
    for (const auto& match : helper.globalMatch(source))
        uses.push_back({unescaped(match.captured(1)), match.captured(2), where});
    return uses;
}

QJsonObject tableFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

TEST(StringKeysInCode, EveryKeyTheCodeLooksUpIsInItsEnglishTable)
{
    std::vector<Use> uses;
    QStringList paths;
    for (const char* folder : {"Tolva", "TolvaCore", "TolvaUI", "TolvaModel", "VeskKit", "VeskKitCore", "VeskKitCoreUI",
                               "Platform", "TolvaAppKitBridge"}) {
        QDirIterator files(sourceRoot() + u'/' + QString::fromLatin1(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths << files.next();
    }
    std::vector<Helper> helpers;
    for (const QString& path : paths) {
        const auto found = helpersIn(path, readSource(path));
        helpers.insert(helpers.end(), found.begin(), found.end());
    }
    for (const QString& path : paths) {
        const auto found = usesIn(path);
        uses.insert(uses.end(), found.begin(), found.end());
        const auto indirect = indirectUsesIn(path, readSource(path), helpers);
        uses.insert(uses.end(), indirect.begin(), indirect.end());
    }
    // The scan finds the lookups: known ones of several kinds are among them.
    const auto scanned = [&](const char* key, const char* table) {
        return std::any_of(uses.begin(), uses.end(), [&](const Use& use) {
            return use.key == QString::fromUtf8(key) && use.table == QLatin1String(table);
        });
    };
    ASSERT_TRUE(scanned("Liked.Songs", "Library"));
    ASSERT_TRUE(scanned("Create", "Localizable"));
    ASSERT_TRUE(scanned("Playlist.New", "Playlist"));
    ASSERT_TRUE(scanned("Alert.ConfirmDelete.Title", "Library")); // a table named by a constant
    ASSERT_TRUE(scanned("Playlist.History", "Playlist"));          // a listed pair of key and table
    ASSERT_TRUE(scanned("Lyrics.Empty.Body", "PlayerView"));       // through a one-key helper
    ASSERT_TRUE(scanned("Metadata.InfoWindow.Title", "Metadata")); // plain literals
    ASSERT_TRUE(scanned("Notices.ScrobblesNotKept", "Localizable")); // a notice posted with its key
    ASSERT_TRUE(scanned("Notices.DropRefused", "Localizable"));      // the same, with an argument

    for (const Use& use : uses) {
        const QJsonObject english = tableFile(sourceRoot() + QStringLiteral("/resources/strings/en/") + use.table + QStringLiteral(".json"));
        EXPECT_TRUE(english.contains(use.key))
            << use.where.toStdString() << ": \"" << use.key.toStdString() << "\" is not in the table " << use.table.toStdString();
        // And the program finds it as built.
        EXPECT_NE(VeskKitCore::localizedString(use.key, use.table), QStringLiteral("**") + use.key + QStringLiteral("**"))
            << use.where.toStdString() << ": " << use.key.toStdString();
    }
}

// A translation stands for an English text: every table of every language holds only keys that the
// English table of its name holds.
TEST(StringKeysInCode, EveryTranslatedKeyIsAnEnglishKey)
{
    const QDir strings(sourceRoot() + QStringLiteral("/resources/strings"));
    const QStringList languages = strings.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_TRUE(languages.contains(QStringLiteral("en")));
    for (const QString& language : languages) {
        for (const QString& name : QDir(strings.filePath(language)).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            const QJsonObject table = tableFile(strings.filePath(language + u'/' + name));
            EXPECT_FALSE(table.isEmpty()) << language.toStdString() << '/' << name.toStdString();
            const QJsonObject english = tableFile(strings.filePath(QStringLiteral("en/") + name));
            for (auto it = table.begin(); it != table.end(); ++it) {
                EXPECT_TRUE(english.contains(it.key())) << language.toStdString() << '/' << name.toStdString() << ": "
                                                        << it.key().toStdString();
                EXPECT_TRUE(it.value().isString() && !it.value().toString().isEmpty()) << it.key().toStdString();
            }
        }
    }
}

// A key written twice in one table is read as whichever the parser keeps, so one of its texts is never
// shown; each table names each key once.
TEST(StringKeysInCode, EveryKeyIsWrittenOnceInItsTable)
{
    static const QRegularExpression keyAtLineStart(QStringLiteral(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*:)re"),
                                                   QRegularExpression::MultilineOption);
    const QDir strings(sourceRoot() + QStringLiteral("/resources/strings"));
    int tables = 0;
    for (const QString& language : strings.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& name : QDir(strings.filePath(language)).entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(strings.filePath(language + u'/' + name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            QHash<QString, int> seen;
            for (const auto& match : keyAtLineStart.globalMatch(text))
                ++seen[match.captured(1)];
            EXPECT_EQ(seen.size(), tableFile(file.fileName()).size()) << language.toStdString() << '/' << name.toStdString();
            for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                EXPECT_EQ(it.value(), 1) << language.toStdString() << '/' << name.toStdString() << ": \"" << it.key().toStdString()
                                         << "\" is written " << it.value() << " times";
            ++tables;
        }
    }
    EXPECT_GT(tables, 1);
}

} // namespace
