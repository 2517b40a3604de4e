// Staging writes land in order under a safe name within their memory, and an abandoned file leaves nothing.
#include "TolvaCore/Nearby/Files/StagingWriter.h"

#include "FileFakes.h"

#include "Support/FileSizeLimit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace Tolva::Multipeer;
using NearbyTest::filesIn;
using NearbyTest::patternBytes;

namespace {

constexpr qsizetype block = 256 * 1024;

// Hands `count` blocks of the pattern over, each a slice of a larger message as a session's chunk is;
// how many were taken before the writer refused.
int handOver(StagingWriter& writer, const std::shared_ptr<StagingWriter::File>& file, int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray message = "head" + patternBytes(block, i);
        if (!writer.write(file, message, QByteArrayView(message).sliced(4)))
            return i;
    }
    return count;
}

QByteArray expected(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += patternBytes(block, i);
    return bytes;
}

std::optional<QString> ended(StagingWriter& writer, const std::shared_ptr<StagingWriter::File>& file)
{
    std::promise<std::optional<QString>> path;
    writer.end(file, [&](const std::optional<QString>& p) { path.set_value(p); });
    return path.get_future().get();
}

// The reader runs ahead of a writer allowed little memory: every block lands, in order, and only the
// ended file is left in staging, under its safe name.
TEST(StagingWriterTest, BlocksLandInOrderUnderASafeNameWhileTheReaderWaitsForRoom)
{
    QTemporaryDir dir;
    const QString staging = dir.path() + QStringLiteral("/staging");
    StagingWriter writer(block);
    const auto first = writer.begin(staging, QStringLiteral("../01 Intro.mp3"));
    const auto second = writer.begin(staging, QStringLiteral("../01 Intro.mp3"));
    ASSERT_EQ(handOver(writer, first, 24), 24);
    ASSERT_EQ(handOver(writer, second, 3), 3);
    const std::optional<QString> one = ended(writer, first);
    const std::optional<QString> two = ended(writer, second);
    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two) << "a second file of one name does not replace the first";
    EXPECT_EQ(QFileInfo(*one).absolutePath(), QFileInfo(staging).absoluteFilePath());
    EXPECT_EQ(NearbyTest::readBytes(*one), expected(24));
    EXPECT_EQ(NearbyTest::readBytes(*two), expected(3));
    EXPECT_EQ(filesIn(staging).size(), 2);
}

// However a file stops short, nothing of it stays, its end reports no path, and later blocks are refused.
TEST(StagingWriterTest, AFileAbandonedFailedOrLeftBehindLeavesNothing)
{
    enum class Stop { abandoned, diskFull, notWritable, letGo };
    struct Case {
        const char* label;
        Stop stop;
    };
    for (const Case& c : {Case{"abandoned mid-file", Stop::abandoned}, Case{"the disk fills mid-file", Stop::diskFull},
                          Case{"the staging folder cannot be made", Stop::notWritable},
                          Case{"the file is let go of unended", Stop::letGo}}) {
        QTemporaryDir dir;
        QString staging = dir.path() + QStringLiteral("/staging");
        if (c.stop == Stop::notWritable) {
            NearbyTest::writeBytes(dir.path() + QStringLiteral("/file"), "not a folder");
            staging = dir.path() + QStringLiteral("/file/staging");
        }
        auto writer = std::make_unique<StagingWriter>(4 * block);
        auto file = writer->begin(staging, QStringLiteral("song.flac"));
        if (c.stop == Stop::diskFull) {
            const TestSupport::FileSizeLimit full(3 * block / 2);
            EXPECT_LT(handOver(*writer, file, 400), 400) << c.label << ": a failed write refuses what follows";
            EXPECT_FALSE(ended(*writer, file)) << c.label;
        } else if (c.stop == Stop::notWritable) {
            EXPECT_LT(handOver(*writer, file, 400), 400) << c.label;
            EXPECT_FALSE(ended(*writer, file)) << c.label;
        } else if (c.stop == Stop::abandoned) {
            ASSERT_EQ(handOver(*writer, file, 6), 6) << c.label;
            std::promise<void> gone;
            writer->abandon(file, [&] { gone.set_value(); });
            gone.get_future().get();
            EXPECT_TRUE(filesIn(staging).isEmpty()) << c.label << ": gone before it is told";
            EXPECT_FALSE(writer->write(file, patternBytes(10))) << c.label;
            EXPECT_FALSE(ended(*writer, file)) << c.label;
        } else {
            ASSERT_EQ(handOver(*writer, file, 6), 6) << c.label;
            file.reset();
        }
        writer.reset(); // what was queued is done
        file.reset();
        EXPECT_TRUE(filesIn(staging).isEmpty()) << c.label << ": " << filesIn(staging).join(u' ').toStdString();
    }
}

} // namespace
