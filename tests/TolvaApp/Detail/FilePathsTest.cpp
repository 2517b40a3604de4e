// Only local files are shown or copied as paths.
#include "Tolva/Common/FilePaths.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

TEST(FilePaths, OnlyLocalFilesAreShownOrCopied)
{
    // The space and the Ω check that paths come back decoded, not percent-encoded. The web address
    // and the empty URL must drop out without disturbing the order of the rest.
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/music/a b.flac")), QUrl(QStringLiteral("https://peer.example/c.mp3")),
                           QUrl(), QUrl::fromLocalFile(QStringLiteral("/music/Ω/d.mp3"))};
    const QStringList paths = FilePaths::localPaths(urls);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/music/a b.flac"), QStringLiteral("/music/Ω/d.mp3")}));
    // Known text goes in first, so a clipboard left alone can be told from one that was emptied.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    FilePaths::copyPaths({});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "nothing to copy leaves the clipboard";
    FilePaths::copyPaths(paths);
    // One path per line, with no line break after the last.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/music/a b.flac\n/music/Ω/d.mp3"));
}

} // namespace
