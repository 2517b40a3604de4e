// Artwork arriving late repaints only the row that asked for it, never a row that has moved on.
#include "Tolva/Browse/BrowseArtwork.h"

#include "TolvaUI/Cells/CellRoles.h"

#include "TolvaModel/Entities/Album.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

class Running final : public PendingArtwork {
public:
    void cancel() override {}
};

// Holds each request until the test answers it.
class HeldArtwork final : public ArtworkProvider {
public:
    std::vector<std::pair<MediaEntityPtr, Completion>> waiting;
    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF&, Completion completion) override
    {
        waiting.emplace_back(entity, std::move(completion));
        return std::make_unique<Running>();
    }
    void answer(std::size_t request, Qt::GlobalColor colour)
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(colour);
        waiting.at(request).second(image);
    }
};

AlbumPtr album(const char* title)
{
    return std::make_shared<Album>(QString::fromUtf8(title), QStringLiteral("Artist"), SongList{}, false, 1, std::nullopt);
}

TEST(BrowseArtworkTest, ArtworkArrivingRepaintsTheRowThatAskedAndNoOther)
{
    QStandardItemModel model(100, 1);
    auto held = std::make_shared<HeldArtwork>();
    BrowseArtwork artwork(&model, QSizeF(100, 100), held);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const AlbumPtr first = album("First");
    const AlbumPtr second = album("Second");

    // Nothing until it is loaded: the placeholder shows meanwhile, and a row asking again waits too.
    EXPECT_FALSE(artwork.artwork(first, 7).isValid());
    EXPECT_FALSE(artwork.artwork(first, 7).isValid());
    EXPECT_FALSE(artwork.artwork(second, 42).isValid());
    ASSERT_EQ(held->waiting.size(), 2u);

    held->answer(1, Qt::blue);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 42);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{CellRoles::artwork});
    const QVariant shown = artwork.artwork(second, 42);
    ASSERT_EQ(shown.typeId(), QMetaType::QPixmap);
    EXPECT_EQ(shown.value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::blue));

    // After the rows moved, an answer repaints nothing until a row asks again.
    artwork.forgetRows();
    held->answer(0, Qt::red);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(artwork.artwork(first, 3).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(artwork.artwork(nullptr, 0).isValid());
}

// A list that makes its entities as rows are painted asks with a new object each time; the answer
// still finds the row that asked last.
TEST(BrowseArtworkTest, ARowMadeAfreshForEachAskIsRepaintedWhenItsArtworkArrives)
{
    QStandardItemModel model(100, 1);
    auto held = std::make_shared<HeldArtwork>();
    BrowseArtwork artwork(&model, QSizeF(100, 100), held);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    EXPECT_FALSE(artwork.artwork(album("Made"), 5).isValid());
    EXPECT_FALSE(artwork.artwork(album("Made"), 9).isValid());
    ASSERT_EQ(held->waiting.size(), 1u);
    held->answer(0, Qt::green);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 9);
    EXPECT_EQ(artwork.artwork(album("Made"), 9).value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::green));
}

} // namespace
