// The diagnostics report carries the facts and allowed settings, never a secret.
#include "TolvaCore/Shell/DiagnosticsReport.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QFile>

#include <gtest/gtest.h>

namespace DiagnosticsReportTesting {

using namespace Tolva;
using VeskKitCore::Defaults;

// Children start empty, so a group gets its rows after this returns. A row made without a value
// leaves the report nothing but the stored settings to take one from.
PreferenceNodePtr row(PreferenceNode::Kind kind, const QString& key, const QString& value = {})
{
    auto node = std::make_shared<PreferenceNode>();
    node->kind = kind;
    node->key = key;
    node->value = value;
    return node;
}

TEST(DiagnosticsReport, WritesTheFactsAndAllowedSettingsButNoPlantedSecret)
{
    TestSupport::TemporaryHome home;
    // Each text is unique, so a hit in the report tells which route leaked it. The first five are
    // stored as settings; the last is never stored and exists only as the value of a preference
    // row, which the report must not copy either.
    const QStringList secrets{"SESSION-KEY-0a1b", "API-SECRET-2c3d", "PRIVATE-KEY-4e5f", "SERVER-TOKEN-6a7b", "TYPED-WRONG-8c9d",
                              "ROW-VALUE-0e1f"};
    // Secrets under the names their settings would have, and one stored as text under a switch's key.
    Defaults::setString(secrets[0], Defaults::Key(QStringLiteral("last.fm-sessionKey")));
    Defaults::setString(secrets[1], Defaults::Key(QStringLiteral("lastfmApiSecret")));
    // Stored as bytes where the others are text, so both storage forms are covered.
    Defaults::setData(secrets[2].toUtf8(), Defaults::Key(QStringLiteral("nearbyPrivateKey")));
    Defaults::setString(secrets[3], Defaults::Key(QStringLiteral("fileServerToken")));
    // "Sticky repeat" is an allowed key, so its line must still appear in the report, but without
    // the text stored here in place of a switch value.
    Defaults::setString(secrets[4], Defaults::Key(QStringLiteral("Sticky repeat")));
    Defaults::setBool(true, Defaults::Key(QStringLiteral("Follows system theme")));
    Defaults::setInteger(3, Defaults::Key(QStringLiteral("backdropMode")));
    Defaults::setBool(true, Defaults::Key(QStringLiteral("fileServerEnabled")));

    // The rows sit one level down, so the report has to walk into a group's children to find them.
    // Of the three, just the boolean row may show: its "true" comes from the setting stored above,
    // as the row itself has no value. The naming and value rows must leave out both key and value.
    auto group = row(PreferenceNode::Kind::group, {});
    group->children = {row(PreferenceNode::Kind::boolean, QStringLiteral("fileServerEnabled")),
                       row(PreferenceNode::Kind::naming, QStringLiteral("last.fm-sessionKey"), secrets[5]),
                       row(PreferenceNode::Kind::value, QStringLiteral("fileServerToken"), secrets[3])};
    DiagnosticsReport::Facts facts = DiagnosticsReport::thisRun();
    // The first figure is the song count, which the report prints as "Songs: 12".
    facts.counts = LibraryFigures{12, 2, 3, 1, 600.0, 4096};
    facts.maintenance = {QStringLiteral("Backup made")};
    const QString report = DiagnosticsReport::text(facts, {group});

    for (const QString& secret : secrets)
        EXPECT_FALSE(report.contains(secret)) << qPrintable(secret);
    for (const char* expected : {"Songs: 12", "Follows system theme: true", "backdropMode: 3", "fileServerEnabled: true",
                                 "Sticky repeat: ", "Backup made", "Qt: "})
        EXPECT_TRUE(report.contains(QString::fromLatin1(expected))) << expected << "\n" << qPrintable(report);
    // Even the names of the secret settings stay out, not just their values.
    for (const char* absent : {"last.fm-sessionKey", "lastfmApiSecret", "nearbyPrivateKey", "fileServerToken"})
        EXPECT_FALSE(report.contains(QString::fromLatin1(absent))) << absent;
    EXPECT_TRUE(report.contains(facts.version));
    EXPECT_TRUE(report.contains(facts.platform));

    // Nothing has created the "out" folder, so write has to make the missing parent itself. A
    // result that tests false means success.
    const QString path = home.path() + QStringLiteral("/out/diagnostics.txt");
    EXPECT_FALSE(DiagnosticsReport::write(path, report));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file must hold the same text as the report once read back as UTF-8, with nothing added
    // or cut.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), report);
    // The kernel lets nobody create folders under /proc, so this write fails even when the tests
    // run as root, where a plain permission check would not stop it.
    EXPECT_EQ(DiagnosticsReport::write(QStringLiteral("/proc/no-such-folder/diagnostics.txt"), report), DiagnosticsReport::WriteError::notWritten);
}

} // namespace DiagnosticsReportTesting
