// Guard: every notification name the program posts is observed somewhere in the program, or is written
// below as one that crosses to another process or the plug-in; and every name it observes is posted. A
// name posted to nobody is a change or a failure that reaches no one; a name observed but never posted
// is a listener waiting for something that never comes.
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

// Names observed in the program that nothing in it posts yet, each with the reason it is kept.
const QSet<QString> awaitingAPoster{};

// Names announced to their services' tests only, each awaiting a listener in the program.
const QSet<QString> announcedForTestsOnly{};

// Names whose change now travels as a typed signal of its service: none is posted or observed again.
const QSet<QString> movedToTypedEvents{
    QStringLiteral("Artwork update is needed."), // ArtworkEvents::updateNeeded
    QStringLiteral("LibraryStats.didInvalidate"), // LibraryStatsEvents::cachesCleared
    QStringLiteral("didCompleteUpload"),          // FileServerEvents::uploadCompleted
    QStringLiteral("Defaults have changed."),     // DefaultsEvents::changed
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
    explicit NameIndex(const std::map<QString, QString>& sources) : sources_(&sources)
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
            for (const auto& match : constant().globalMatch(text))
                constants_[match.captured(1)].insert(match.captured(2));
        for (const auto& [path, text] : sources)
            scan(path, text);
        for (const auto& [path, text] : sources)
            scanObservers(path, text);
    }

    std::map<QString, std::set<QString>> posted;   // name → files that post it
    std::map<QString, std::set<QString>> observed; // name → files that use it otherwise
    QStringList unresolved;                        // post sites whose name could not be read
    std::map<QString, std::set<QString>> subscribed; // name → files that add an observer of it
    QStringList unresolvedObservers;                 // observer sites whose name could not be read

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
    // `constexpr const char* name = "…"`, a name some observers take through QString::fromLatin1.
    static const QRegularExpression& constant()
    {
        static const QRegularExpression pattern(
            QStringLiteral(R"re(constexpr const char\*\s+(\w+)\s*=\s*"([^"]*)")re"));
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
        static const QRegularExpression constantName(
            QStringLiteral(R"re(^(?:QString::fromLatin1\()?(?:[\w:]+::)?(\w+)\)?$)re"));
        if (const auto match = constantName.match(expression); names.empty() && match.hasMatch())
            if (const auto it = constants_.find(match.captured(1)); it != constants_.end())
                names = it->second;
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

    // The names an observer's first argument stands for: a name function, a literal or a constant; a
    // variable of a loop over names (`for (const QString& name : {…})`); or a helper's parameter (or a
    // loop over one), whose calls name them.
    std::set<QString> observedNames(const QString& path, const QString& text, qsizetype at,
                                    const QString& expression) const
    {
        std::set<QString> names = resolve(expression);
        static const QRegularExpression identifier(
            QStringLiteral(R"re(^(?:QString::fromLatin1\()?(?:[\w:]+::)?(\w+)\)?$)re"));
        const auto bare = identifier.match(expression);
        if (!names.empty() || !bare.hasMatch())
            return names;
        QString variable = bare.captured(1);
        if (const auto it = constants_.find(variable); it != constants_.end())
            return it->second;
        const QRegularExpression loop(QStringLiteral(R"re(for \(const QString& )re") + variable
                                      + QStringLiteral(R"re( : (\{|\w+\)))re"));
        if (const qsizetype start = text.lastIndexOf(loop, at); start >= 0) {
            const auto over = loop.match(text, start);
            if (over.captured(1) == QLatin1String("{"))
                return resolve(text.mid(over.capturedEnd(),
                                        notificationArgumentEnd(text, over.capturedEnd()) - over.capturedEnd()));
            variable = over.captured(1).chopped(1);
        }
        return helperArguments(path, text, variable);
    }

    // What the callers of the helper with this parameter pass for it: in the helper's file, or in the
    // files that include the helper's header.
    std::set<QString> helperArguments(const QString& path, const QString& text, const QString& parameter) const
    {
        std::set<QString> names;
        const QRegularExpression helper(
            QStringLiteral(R"re((\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(([^()]*?,)?\s*const QString(?:List)?& )re") + parameter
            + QStringLiteral(R"re(\b)re"));
        const auto definition = helper.match(text);
        if (!definition.hasMatch())
            return names;
        const auto position = definition.captured(2).count(u',');
        const QRegularExpression call(QStringLiteral(R"re((?<![\w.>:])(?:\w+::)?)re") + definition.captured(1)
                                      + QStringLiteral(R"re(\(\s*(?!const ))re"));
        const QString header = QStringLiteral("#include \"") + path + QLatin1Char('"');
        for (const auto& [caller, callerText] : *sources_) {
            if (caller != path && !(path.endsWith(QLatin1String(".h")) && callerText.contains(header)))
                continue;
            for (const auto& match : call.globalMatch(callerText)) {
                qsizetype from = match.capturedEnd();
                for (qsizetype skipped = 0; skipped < position && from < callerText.size(); ++skipped)
                    from = notificationArgumentEnd(callerText, from) + 1;
                const std::set<QString> passed =
                    resolve(callerText.mid(from, notificationArgumentEnd(callerText, from) - from));
                names.insert(passed.begin(), passed.end());
            }
        }
        return names;
    }

    void scanObservers(const QString& path, const QString& text)
    {
        static const QRegularExpression adding(QStringLiteral(R"re(\baddObserver\(\s*(?!const ))re"));
        for (const auto& match : adding.globalMatch(text)) {
            const qsizetype end = notificationArgumentEnd(text, match.capturedEnd());
            const QString expression = text.mid(match.capturedEnd(), end - match.capturedEnd()).trimmed();
            const std::set<QString> names = observedNames(path, text, match.capturedStart(), expression);
            if (names.empty())
                unresolvedObservers << path + QStringLiteral(": ") + expression;
            for (const QString& name : names)
                subscribed[name].insert(path);
        }
    }

    void scan(const QString& path, const QString& text)
    {
        std::vector<ArgumentSpan> spans;
        static const QRegularExpression centre(QStringLiteral(
            R"re((?:defaultCenter\(\)|\bcenter|\bnotifications_)\s*\.\s*(?:post|enqueue)\(\s*(?:(?:VeskKitCore::)?Notification\s*(?=\{))?\{?\s*)re"));
        for (const auto& match : centre.globalMatch(text))
            post(path, text, {match.capturedEnd(), notificationArgumentEnd(text, match.capturedEnd())}, spans);
        for (const auto& [helper, files] : helpers_) {
            // A helper is called in its own file or where its header is included, by its name alone or
            // qualified by its file's class.
            for (const QString& defining : files) {
                if (defining != path
                    && !text.contains(QStringLiteral("#include \"")
                                      + defining.chopped(defining.endsWith(QLatin1String(".cpp")) ? 4 : 2)
                                      + QStringLiteral(".h\"")))
                    continue;
                const QRegularExpression call(QStringLiteral(R"re((?<![\w.>:])(?:)re")
                                              + QFileInfo(defining).completeBaseName() + QStringLiteral(R"re(::)?)re")
                                              + helper + QStringLiteral(R"re(\(\s*(?!const ))re"));
                for (const auto& match : call.globalMatch(text))
                    post(path, text, {match.capturedEnd(), notificationArgumentEnd(text, match.capturedEnd())}, spans);
            }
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
    std::map<QString, std::set<QString>> constants_; // char constant → its texts
    const std::map<QString, QString>* sources_;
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
    ASSERT_FALSE(ProgramSources::all().empty()) << "the program's sources were not found under " << ProgramSources::root().toStdString();
    for (const auto& [name, posters] : names.posted) {
        if (names.observed.count(name) || names.subscribed.count(name) || crossingNotificationNames.contains(name)
            || announcedForTestsOnly.contains(name))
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
        EXPECT_FALSE(names.observed.count(name) || names.subscribed.count(name))
            << name.toStdString() << " is observed now: take it off the list";
    }
    for (const QString& name : crossingNotificationNames)
        EXPECT_TRUE(names.posted.count(name) || names.observed.count(name)) << name.toStdString() << " is used nowhere";
}

TEST(PostedNamesHaveObserversTest, EveryObservedNameIsPosted)
{
    // The settings' observers follow their typed events now: the centre may have none left.
    const NameIndex& names = postedNameIndex();
    for (const auto& [name, observers] : names.subscribed) {
        if (names.posted.count(name) || crossingNotificationNames.contains(name) || awaitingAPoster.contains(name))
            continue;
        ADD_FAILURE() << "\"" << name.toStdString() << "\" is observed by " << observers.begin()->toStdString()
                      << " and posted nowhere";
    }
    for (const QString& name : awaitingAPoster) {
        EXPECT_TRUE(names.subscribed.count(name)) << name.toStdString() << " is no longer observed";
        EXPECT_FALSE(names.posted.count(name)) << name.toStdString() << " is posted now: take it off the list";
    }
}

TEST(PostedNamesHaveObserversTest, NamesMovedToTypedEventsAreNeitherPostedNorObserved)
{
    const NameIndex& names = postedNameIndex();
    for (const QString& name : movedToTypedEvents) {
        EXPECT_FALSE(names.posted.count(name)) << name.toStdString() << " is posted again";
        EXPECT_FALSE(names.observed.count(name) || names.subscribed.count(name)) << name.toStdString() << " is observed again";
    }
}

// Every observer names what it waits for in a way the guard can read.
TEST(PostedNamesHaveObserversTest, EveryObserverSiteCanBeRead)
{
    EXPECT_TRUE(postedNameIndex().unresolvedObservers.isEmpty())
        << postedNameIndex().unresolvedObservers.join(QLatin1Char('\n')).toStdString();
}

// Every post site names what it posts in a way the guard can read: a name function, a literal or a
// helper's parameter; otherwise a name could escape the check above.
TEST(PostedNamesHaveObserversTest, EveryPostSiteCanBeRead)
{
    EXPECT_TRUE(postedNameIndex().unresolved.isEmpty()) << postedNameIndex().unresolved.join(QLatin1Char('\n')).toStdString();
}

} // namespace
