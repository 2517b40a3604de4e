#pragma once

// The program's own sources, read as they are in the tree the tests were built from, for guards that
// check a rule across the whole program.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <map>

namespace ProgramSources {

inline QString root()
{
    return QDir::cleanPath(QStringLiteral(TOLVA_TEST_FIXTURES "/../.."));
}

// The text with its comments left out and its string and character literals kept, so that a name
// written in a comment counts for nothing.
inline QString withoutComments(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'"' || (c == u'\'' && i + 2 < text.size() && (text[i + 2] == u'\'' || text[i + 1] == u'\\'))) {
            qsizetype j = i + 1;
            while (j < text.size() && text[j] != c)
                j += text[j] == u'\\' ? 2 : 1;
            out += text.mid(i, j + 1 - i);
            i = j + 1;
        } else if (text.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? text.size() : end;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? text.size() : end + 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Every .cpp and .h of the modules (not the tests, benchmarks or fuzz targets), by path relative to the
// root, without comments.
inline std::map<QString, QString> all()
{
    static const QStringList modules{
        QStringLiteral("VeskKitCore"), QStringLiteral("VeskKitCoreUI"), QStringLiteral("TolvaModel"), QStringLiteral("TolvaKernel"),
        QStringLiteral("TagBridge"), QStringLiteral("TolvaCore"), QStringLiteral("Platform"), QStringLiteral("TolvaUI"),
        QStringLiteral("VeskKit"), QStringLiteral("WatchTransfer"), QStringLiteral("Tolva"), QStringLiteral("TolvaAppKitBridge"),
        QStringLiteral("TolvaWatch")};
    std::map<QString, QString> sources;
    for (const QString& module : modules) {
        QDirIterator it(root() + QLatin1Char('/') + module, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                sources[QDir(root()).relativeFilePath(file.fileName())] = withoutComments(QString::fromUtf8(file.readAll()));
        }
    }
    return sources;
}

} // namespace ProgramSources
