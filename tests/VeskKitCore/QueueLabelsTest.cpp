// Guard: each work queue the program makes has a label of its own, of one style, so that a thread rule
// broken on a queue, a sanitizer report, a log line or a thread list names one queue.
#include "Support/ProgramSources.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The core's named suffixes ("inline constexpr const char* name = \".suffix\";").
std::map<QString, QString> coreLabelConstants(const std::map<QString, QString>& sources)
{
    std::map<QString, QString> constants;
    static const QRegularExpression constant(QStringLiteral(R"re(constexpr const char\* (\w+) = "([^"]+)")re"));
    for (const auto& match : constant.globalMatch(sources.at(QStringLiteral("TolvaCore/Foundation/CoreLabels.h"))))
        constants[match.captured(1)] = match.captured(2);
    return constants;
}

// Every queue label written where a queue is made, with the files that make a queue under it.
std::map<QString, std::set<QString>> queueLabels()
{
    const std::map<QString, QString> sources = ProgramSources::all();
    const std::map<QString, QString> constants = coreLabelConstants(sources);
    // The label's expression: a literal, or the core's prefix and a literal or a named suffix.
    static const QString label = QStringLiteral(
        R"re((?:CoreLabels::queueLabel\(\s*(?:QString::fromLatin1\()?(?:QStringLiteral\("([^"]+)"\)|CoreLabels::(\w+))\)?\s*\)|QStringLiteral\("([^"]+)"\)))re");
    std::map<QString, std::set<QString>> labels;
    const auto record = [&](const QRegularExpressionMatch& match, int first, const QString& path) {
        if (!match.captured(first).isEmpty())
            labels[QStringLiteral("tolva") + match.captured(first)].insert(path);
        else if (!match.captured(first + 1).isEmpty())
            labels[QStringLiteral("tolva") + constants.at(match.captured(first + 1))].insert(path);
        else
            labels[match.captured(first + 2)].insert(path);
    };
    // Queue members declared in each header, made in the source of the same name.
    static const QRegularExpression member(QStringLiteral(R"re((?:SerialQueue|ConcurrentQueue)>?\s+(\w+_)\s*;)re"));
    static const QRegularExpression made(QStringLiteral(R"re((?:SerialQueue|ConcurrentQueue)>?\s*(?:\w+\s*)?\(\s*)re") + label);
    for (const auto& [path, text] : sources) {
        for (const auto& match : made.globalMatch(text))
            record(match, 1, path);
        if (!path.endsWith(QLatin1String(".h")))
            continue;
        const QString source = path.chopped(2) + QStringLiteral(".cpp");
        if (!sources.count(source))
            continue;
        for (const auto& declared : member.globalMatch(text)) {
            const QRegularExpression initialised(QStringLiteral(R"re(\b)re") + declared.captured(1) + QStringLiteral(R"re(\(\s*)re") + label);
            for (const auto& match : initialised.globalMatch(sources.at(source)))
                record(match, 1, source);
        }
    }
    return labels;
}

TEST(QueueLabelsTest, EveryQueueHasALabelOfItsOwn)
{
    const auto labels = queueLabels();
    ASSERT_GT(labels.size(), 15u) << "the queues were not found under " << ProgramSources::root().toStdString();
    for (const auto& [label, makers] : labels) {
        QStringList files;
        for (const QString& file : makers)
            files << file;
        EXPECT_EQ(makers.size(), 1u) << label.toStdString() << " labels the queues of " << files.join(QStringLiteral(", ")).toStdString();
    }
}

// "tolva.<area>.<role>", lower camel case: a thread is named for the last 15 characters, where the
// role stands. A label made of a prefix and a name ends at the prefix's dot.
TEST(QueueLabelsTest, EveryLabelHasTheOneStyle)
{
    static const QRegularExpression style(QStringLiteral(R"re(^tolva(\.[a-z][A-Za-z]*)+\.?$)re"));
    for (const auto& [label, makers] : queueLabels())
        EXPECT_TRUE(style.match(label).hasMatch()) << label.toStdString() << " in " << makers.begin()->toStdString();
}

} // namespace
