// Guard: every notification name the program posts is observed somewhere in the program, or is written
// below as one that crosses to another process or the plug-in. A name posted to nobody is a change or a
// failure that reaches no one.
#include "Support/ProgramSources.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Names another process or the plug-in observes: none today (the plug-in is called by name instead).
const QSet<QString> crossingNotificationNames{};

// Names announced to their services' tests only, each awaiting a listener in the program.
const QSet<QString> announcedForTestsOnly{
    QStringLiteral("RegularContentViewController.inspectorVisibilityChanged"),
    QStringLiteral("LibraryStats.didInvalidate"),
    QStringLiteral("Multipeer.syncDebugInfoUpdated"),
    QStringLiteral("didCompleteUpload"),
    QStringLiteral("SyncProfileStorage.profilesDidChange"), // the sync screens will list profiles
};

// The end of the argument that starts at `from`: the first comma, closing bracket or semicolon outside
// nested brackets.
qsizetype notificationArgumentEnd(const QString& text, qsizetype from)
{
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}') {
            if (depth-- == 0)
                return i;
        } else if ((c == u',' && depth == 0) || c == u';')
            return i;
    }
    return text.size();
}

struct ArgumentSpan {
    qsizetype begin;
    qsizetype end;
    bool contains(qsizetype at) const { return at >= begin && at < end; }
};

class NameIndex {
public:
    explicit NameIndex(const std::map<QString, QString>& sources)
    {
        for (const auto& [path, text] : sources)
            for (const auto& match : definition().globalMatch(text))
                for (int group : {1, 3, 5})
                    if (!match.captured(group).isEmpty())
                        names_[match.captured(group)].insert(match.captured(group + 1));
        // The centre's own overloads forward to each other; they are not the program's helpers.
        for (const auto& [path, text] : sources)
            for (const auto& match : helperDefinition().globalMatch(text))
                if (match.captured(2) == match.captured(3) && !path.startsWith(QLatin1String("VeskKitCore/Notifications/")))
                    helpers_[match.captured(1)].insert(path);
        for (const auto& [path, text] : sources)
            scan(path, text);
    }

    std::map<QString, std::set<QString>> posted;   // name → files that post it
    std::map<QString, std::set<QString>> observed; // name → files that use it otherwise
    QStringList unresolved;                        // post sites whose name could not be read

private:
    // A name's function or constant and its text: `const QString& name() { static const QString n =
    // QStringLiteral("…"); …`, `QString name() { return QStringLiteral("…"); }`, `NAME(fn, "…")` macros, and
    // `…Notification = "…"` constants.
    static const QRegularExpression& definition()
    {
        static const QRegularExpression pattern(QStringLiteral(
            R"re((\w+)\(\)(?:\s*const)?\s*\{\s*(?:static const QString \w+\s*[={]\s*|return\s+)QStringLiteral\("([^"]*)"\)|TOLVA_\w*NAME\((\w+),\s*"([^"]*)"\)|\b(\w+Notification)(?:\[\])?\s*=\s*"([^"]*)")re"));
        return pattern;
    }
    // A function that posts the name it is given: `void post(const QString& name, …) { …post(name, …`.
    static const QRegularExpression& helperDefinition()
    {
        static const QRegularExpression pattern(QStringLiteral(
            R"re((\w+)\((?:const QString&|const char\*) (\w+)[^)]*\)\s*\{\s*(?:VeskKitCore::)?NotificationCenter::defaultCenter\(\)\.(?:post|enqueue)\(\s*\{?\s*(?:(?:VeskKitCore::)?Notification\s*\{)?\s*(?:QString::fromLatin1\()?(\w+))re"));
        return pattern;
    }
    static const QRegularExpression& reference()
    {
        static const QRegularExpression pattern(
            QStringLiteral(R"re((?:[\w:]+::)?(\w+)\(\)|QStringLiteral\("([^"]*)"\)|\b(\w+Notification)\b)re"));
        return pattern;
    }

    std::set<QString> resolve(const QString& expression) const
    {
        std::set<QString> found;
        for (const auto& match : reference().globalMatch(expression)) {
            if (!match.captured(2).isEmpty()) {
                found.insert(match.captured(2));
                continue;
            }
            const QString name = match.captured(1).isEmpty() ? match.captured(3) : match.captured(1);
            if (const auto it = names_.find(name); it != names_.end())
                found.insert(it->second.begin(), it->second.end());
        }
        return found;
    }

    void post(const QString& path, const QString& text, ArgumentSpan argument, std::vector<ArgumentSpan>& spans)
    {
        spans.push_back(argument);
        const QString expression = text.mid(argument.begin, argument.end - argument.begin).trimmed();
        std::set<QString> names = resolve(expression);
        static const QRegularExpression plain(QStringLiteral(R"re(^"([^"]+)"$)re"));
        if (const auto match = plain.match(expression); match.hasMatch())
            names.insert(match.captured(1));
        if (names.empty()) {
            // A helper's own parameter is posted on its callers' behalf; their calls are read as posts.
            static const QRegularExpression parameter(QStringLiteral(R"re(^(?:QString::fromLatin1\()?(\w+)\)?$)re"));
            if (const auto match = parameter.match(expression);
                match.hasMatch()
                && text.contains(QRegularExpression(QStringLiteral(R"re(\((?:const QString&|const char\*) )re") + match.captured(1)
                                                    + QStringLiteral(R"re(\b)re"))))
                return;
            // A name taken from a table of the file: the table's "File.name" texts.
            const QString prefix = QFileInfo(path).completeBaseName() + QLatin1Char('.');
            static const QRegularExpression tabled(QStringLiteral(R"re("(\w+\.\w+)")re"));
            for (const auto& entry : tabled.globalMatch(text))
                if (entry.captured(1).startsWith(prefix))
                    names.insert(entry.captured(1));
            if (names.empty())
                unresolved << path + QStringLiteral(": ") + expression;
        }
        for (const QString& name : names)
            posted[name].insert(path);
    }

    void scan(const QString& path, const QString& text)
    {
        std::vector<ArgumentSpan> spans;
        static const QRegularExpression centre(QStringLiteral(
            R"re((?:defaultCenter\(\)|\bcenter)\s*\.\s*(?:post|enqueue)\(\s*(?:(?:VeskKitCore::)?Notification\s*(?=\{))?\{?\s*)re"));
        for (const auto& match : centre.globalMatch(text))
            post(path, text, {match.capturedEnd(), notificationArgumentEnd(text, match.capturedEnd())}, spans);
        for (const auto& [helper, files] : helpers_) {
            // A helper is called in its own file or where its header is included.
            const bool reaches = std::any_of(files.begin(), files.end(), [&](const QString& defining) {
                return defining == path
                       || text.contains(QStringLiteral("#include \"") + defining.chopped(defining.endsWith(QLatin1String(".cpp")) ? 4 : 2)
                                        + QStringLiteral(".h\""));
            });
            if (!reaches)
                continue;
            const QRegularExpression call(QStringLiteral(R"re((?<![\w.>:]))re") + helper + QStringLiteral(R"re(\(\s*(?!const ))re"));
            for (const auto& match : call.globalMatch(text))
                post(path, text, {match.capturedEnd(), notificationArgumentEnd(text, match.capturedEnd())}, spans);
        }
        for (const auto& match : definition().globalMatch(text))
            spans.push_back({match.capturedStart(), match.capturedEnd()});
        static const QRegularExpression asking(QStringLiteral(R"re(\bobserves\(\s*)re"));
        for (const auto& match : asking.globalMatch(text))
            spans.push_back({match.capturedEnd(), notificationArgumentEnd(text, match.capturedEnd())});
        static const QRegularExpression declared(QStringLiteral(R"re((?:QString&|QString|char\*|char)\s*$)re"));
        for (const auto& match : reference().globalMatch(text)) {
            if (std::any_of(spans.begin(), spans.end(), [&](const ArgumentSpan& span) { return span.contains(match.capturedStart()); }))
                continue;
            if (declared.match(text.mid(std::max<qsizetype>(0, match.capturedStart() - 20), std::min<qsizetype>(20, match.capturedStart()))).hasMatch())
                continue;
            for (const QString& name : resolve(match.captured(0)))
                observed[name].insert(path);
        }
    }

    std::map<QString, std::set<QString>> names_;   // function or constant → the texts it may stand for
    std::map<QString, std::set<QString>> helpers_; // posting helper → files defining it
};

const NameIndex& postedNameIndex()
{
    static const std::map<QString, QString> sources = ProgramSources::all();
    static const NameIndex built(sources);
    return built;
}

TEST(PostedNamesHaveObserversTest, EveryPostedNameIsObservedInTheProgramOrCrossesToAnotherProcess)
{
    const NameIndex& names = postedNameIndex();
    ASSERT_GT(names.posted.size(), 30u) << "the program's sources were not found under " << ProgramSources::root().toStdString();
    for (const auto& [name, posters] : names.posted) {
        if (names.observed.count(name) || crossingNotificationNames.contains(name) || announcedForTestsOnly.contains(name))
            continue;
        ADD_FAILURE() << "\"" << name.toStdString() << "\" is posted by " << posters.begin()->toStdString() << " and observed nowhere";
    }
}

// Each name written above still exists as the text of a posted or observed name: the lists do not keep
// names that went.
TEST(PostedNamesHaveObserversTest, TheWrittenExceptionsAreStillInUse)
{
    const NameIndex& names = postedNameIndex();
    for (const QString& name : announcedForTestsOnly) {
        EXPECT_TRUE(names.posted.count(name)) << name.toStdString() << " is no longer posted";
        EXPECT_FALSE(names.observed.count(name)) << name.toStdString() << " is observed now: take it off the list";
    }
    for (const QString& name : crossingNotificationNames)
        EXPECT_TRUE(names.posted.count(name) || names.observed.count(name)) << name.toStdString() << " is used nowhere";
}

// Every post site names what it posts in a way the guard can read: a name function, a literal or a
// helper's parameter; otherwise a name could escape the check above.
TEST(PostedNamesHaveObserversTest, EveryPostSiteCanBeRead)
{
    EXPECT_TRUE(postedNameIndex().unresolved.isEmpty()) << postedNameIndex().unresolved.join(QLatin1Char('\n')).toStdString();
}

} // namespace
