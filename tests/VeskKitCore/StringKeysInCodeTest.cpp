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
    for (const char* folder : {"Tolva", "TolvaCore", "TolvaUI", "TolvaModel", "VeskKit", "VeskKitCore", "VeskKitCoreUI",
                               "Platform", "TolvaAppKitBridge"}) {
        QDirIterator files(sourceRoot() + u'/' + QString::fromLatin1(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const auto found = usesIn(files.next());
            uses.insert(uses.end(), found.begin(), found.end());
        }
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

} // namespace
