// Guard: every signal the program declares is connected somewhere in the program, so that a change it
// announces reaches a receiver and not only a test.
#include "Support/ProgramSources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

struct Signal {
    QString owner; // the class that declares it
    QString name;
    QString file;
};

// Signals no connection of the program names, for they leave it another way.
const std::set<QString>& reachedOtherwise()
{
    static const std::set<QString> names{
        // A D-Bus adaptor's signals go out on the session bus through its meta-object.
        QStringLiteral("MprisPlayerAdaptor::Seeked"),
    };
    return names;
}

// The class or struct whose body holds `position`: the innermost brace still open there.
QString enclosingClass(const QString& text, qsizetype position)
{
    static const QRegularExpression head(QStringLiteral(R"re(\b(?:class|struct)\s+(?:\w+_EXPORT\s+)?(\w+)[^;{}()]*$)re"));
    int depth = 0;
    for (qsizetype i = position - 1; i >= 0; --i) {
        if (text[i] == u'}') {
            ++depth;
        } else if (text[i] == u'{') {
            if (depth == 0) {
                const qsizetype from = std::max<qsizetype>(0, i - 300);
                const auto match = head.match(text.mid(from, i - from));
                return match.hasMatch() ? match.captured(1) : QString();
            }
            --depth;
        }
    }
    return {};
}

// Every `signals:` or `Q_SIGNALS:` section's declarations, up to the next access label or the class's
// end, and every declaration marked `Q_SIGNAL`.
std::vector<Signal> declaredSignals(const std::map<QString, QString>& sources)
{
    static const QRegularExpression section(QStringLiteral(R"re(\b(?:signals|Q_SIGNALS)\s*:)re"));
    static const QRegularExpression sectionEnd(
        QStringLiteral(R"re(\b(?:public|protected|private|signals|Q_SIGNALS)\b[^:;{}]*:(?!:)|\}\s*;)re"));
    static const QRegularExpression declaration(QStringLiteral(R"re((\w+)\s*\([^;]*\)\s*;)re"));
    static const QRegularExpression marked(QStringLiteral(R"re(\bQ_SIGNAL\s+[\w:<>,\s*&]*?\b(\w+)\s*\()re"));
    std::vector<Signal> found;
    for (const auto& [path, text] : sources) {
        for (const auto& start : section.globalMatch(text)) {
            const QString owner = enclosingClass(text, start.capturedStart());
            const auto end = sectionEnd.match(text, start.capturedEnd());
            const QString body =
                text.mid(start.capturedEnd(), (end.hasMatch() ? end.capturedStart() : text.size()) - start.capturedEnd());
            for (const auto& each : declaration.globalMatch(body))
                found.push_back({owner, each.captured(1), path});
        }
        for (const auto& each : marked.globalMatch(text))
            found.push_back({enclosingClass(text, each.capturedStart()), each.captured(1), path});
    }
    return found;
}

// Every member named through a pointer (`&Owner::name`, however qualified) in the program's sources:
// the way every connection, forwarding connection and follow helper of the program reaches a signal.
std::set<QString> membersNamed(const std::map<QString, QString>& sources)
{
    static const QRegularExpression pointer(QStringLiteral(R"re(&\s*(?:\w+::)*(\w+::\w+)\b)re"));
    std::set<QString> named;
    for (const auto& [path, text] : sources)
        for (const auto& each : pointer.globalMatch(text))
            named.insert(each.captured(1));
    return named;
}

TEST(SignalReceiversTest, EveryDeclaredSignalIsConnectedByTheProgram)
{
    const std::map<QString, QString> sources = ProgramSources::all();
    const std::vector<Signal> declared = declaredSignals(sources);
    const std::set<QString> named = membersNamed(sources);
    // The scan finds signals of each kind of declaration.
    const auto found = [&](const char* owner, const char* name) {
        return std::any_of(declared.begin(), declared.end(), [&](const Signal& signal) {
            return signal.owner == QLatin1String(owner) && signal.name == QLatin1String(name);
        });
    };
    ASSERT_GT(declared.size(), 60u) << "the signals were not found under " << ProgramSources::root().toStdString();
    ASSERT_TRUE(found("NearbyEvents", "peerListChanged"));     // `signals:`, one of several
    ASSERT_TRUE(found("PlayerEvents", "stateChanged"));        // with an argument
    ASSERT_TRUE(found("LibraryListPane", "contentInstalled")); // `Q_SIGNALS:`
    ASSERT_TRUE(found("MprisPlayerAdaptor", "Seeked"));
    for (const Signal& signal : declared) {
        const QString qualified = signal.owner + QStringLiteral("::") + signal.name;
        EXPECT_FALSE(signal.owner.isEmpty()) << signal.file.toStdString() << ": " << signal.name.toStdString() << " has no class";
        if (reachedOtherwise().count(qualified))
            continue;
        EXPECT_TRUE(named.count(qualified)) << signal.file.toStdString() << ": " << qualified.toStdString()
                                            << " is declared, but nothing in the program connects to it";
    }
}

// An entry of the short list above still names a declared signal, so the list cannot outlive its cause.
TEST(SignalReceiversTest, EveryListedExceptionIsStillDeclared)
{
    const std::vector<Signal> declared = declaredSignals(ProgramSources::all());
    for (const QString& listed : reachedOtherwise())
        EXPECT_TRUE(std::any_of(declared.begin(), declared.end(), [&](const Signal& signal) {
            return signal.owner + QStringLiteral("::") + signal.name == listed;
        })) << listed.toStdString();
}

} // namespace
