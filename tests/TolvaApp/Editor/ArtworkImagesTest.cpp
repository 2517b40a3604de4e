// Artwork in the editor: bytes bounded before decoding, differing covers marked, only a new picture is an edit.
#include "Tolva/Editor/ArtworkImageReading.h"
#include "Tolva/Editor/FirstResponderImageView.h"
#include "Tolva/Editor/MetadataArtworkLoader.h"
#include "Tolva/Editor/MetadataArtworkMenu.h"
#include "Tolva/Editor/MetadataArtworkRow.h"

#include "Support/EventLoop.h"
#include "Support/PictureFiles.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/ArtworkProvider.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

namespace ArtworkImagesTests {

using namespace Tolva;
namespace Reading = ArtworkImageReading;
using Error = Reading::ArtworkImageError;

QImage filled(QColor color, QSize size = QSize(16, 16), QImage::Format format = QImage::Format_ARGB32)
{
    // A QImage made from a size has uninitialised pixels, so the fill is what makes two pictures
    // of one colour equal.
    QImage image(size, format);
    image.fill(color);
    return image;
}

QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    return Testing::encodedPicture(image, format);
}

// The CRC-32 that PNG chunks carry, computed bit by bit with the lowest bit first: start from all
// ones, fold in each byte, complement at the end. The nine characters 123456789 give 0xCBF43926.
std::uint32_t crc32Of(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps a byte such as 0x89 from being sign-extended where char is signed, which
        // would also flip the upper 24 bits.
        crc ^= static_cast<std::uint8_t>(byte);
        // Subtracting the lowest bit from zero gives a mask of all ones when that bit is 1 and of
        // zeros when it is 0, so the polynomial is applied only for a set bit and no branch is
        // needed.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims the size; the pixels that follow are never reached.
QByteArray pngClaiming(std::uint32_t width, std::uint32_t height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray chunk("IHDR");
    Testing::appendBigEndian32(chunk, width);
    Testing::appendBigEndian32(chunk, height);
    // The length is given because these bytes contain zeros, and an append without it would stop
    // at the first one.
    chunk.append("\x08\x06\x00\x00\x00", 5);
    // The length field counts only the chunk's data, 4 + 4 + 5 = 13 bytes, and leaves out the four
    // letters of its type.
    Testing::appendBigEndian32(png, 13);
    png.append(chunk);
    // The checksum covers the type and the data but not the length, which is why the chunk is
    // built apart. With a wrong checksum a decoder could reject the header before looking at the
    // size it claims.
    Testing::appendBigEndian32(png, crc32Of(chunk));
    // The 33 skipped bytes are the tiny picture's own signature and header: 8 for the signature,
    // then 4 for the length, 4 for the type, 13 for the data and 4 for the checksum.
    png.append(encoded(filled(Qt::red)).mid(33)); // a tiny picture's data, which does not fit the header
    return png;
}

// A result that holds a picture gives nothing, so success and each kind of refusal can be compared
// in one table.
std::optional<Error> errorOf(const Reading::ArtworkImageResult& result)
{
    if (const auto* error = std::get_if<Error>(&result))
        return *error;
    return std::nullopt;
}

TEST(ArtworkImageReading, BytesAreBoundedBeforeTheyAreDecoded)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<Error> expected;
    };
    // Both limits are passed narrowly: one byte too many, and 10,000 × 5,001 = 50,010,000 pixels.
    // The run of x is no picture either, so tooLarge instead of noImage shows that the length is
    // judged before the content.
    const std::vector<Case> cases{
        {"small png", encoded(filled(Qt::blue)), std::nullopt},
        {"small jpeg", encoded(filled(Qt::blue, QSize(16, 16), QImage::Format_RGB32), "JPG"), std::nullopt},
        {"no bytes", QByteArray(), Error::noImage},
        {"text", QByteArray("just some words"), Error::noImage},
        {"over 20 MB", QByteArray(Reading::maximumEncodedBytes + 1, 'x'), Error::tooLarge},
        {"header over 50 megapixels", pngClaiming(10'000, 5'001), Error::tooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(Reading::readImageBytes(c.bytes)), c.expected) << c.name;
}

TEST(ArtworkImageReading, FilesAreCheckedBySizeFirst)
{
    QTemporaryDir folder;
    const QString big = folder.filePath(QStringLiteral("big.png"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing a picture into it, so tooLarge can only
    // come from its size.
    ASSERT_TRUE(file.resize(Reading::maximumEncodedBytes + 1));
    file.close();
    const auto bytes = Reading::fileBytes(big);
    ASSERT_TRUE(std::holds_alternative<Error>(bytes));
    EXPECT_EQ(std::get<Error>(bytes), Error::tooLarge);
    EXPECT_EQ(std::get<Error>(Reading::fileBytes(folder.filePath(QStringLiteral("missing.png")))), Error::noImage);
}

TEST(ArtworkImageReading, OffersPreferEncodedBytesThenFilesThenDecodedPictures)
{
    QMimeData bytesAndImage;
    bytesAndImage.setData(QStringLiteral("image/png"), encoded(filled(Qt::green)));
    // The decoded picture is red and the encoded one green, and both are on offer; the encoded
    // bytes must be the ones handed on.
    bytesAndImage.setImageData(filled(Qt::red));
    const auto fromBytes = Reading::offeredImage(bytesAndImage);
    ASSERT_TRUE(fromBytes && fromBytes->bytes);

    QMimeData file;
    // The offer only has to name the file; its content plays no part in this check.
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/cover.jpg"))});
    const auto fromFile = Reading::offeredImage(file);
    ASSERT_TRUE(fromFile && fromFile->localFile);
    EXPECT_EQ(*fromFile->localFile, QStringLiteral("/tmp/cover.jpg"));

    QMimeData text;
    text.setText(QStringLiteral("not a picture"));
    EXPECT_FALSE(Reading::offeredImage(text).has_value());
}

TEST(ArtworkImageReading, DigestsCompareThePixelsNotTheObjects)
{
    const QImage opaque = filled(Qt::darkCyan, QSize(20, 10), QImage::Format_RGB32);
    // The same opaque colours stored in another pixel format must give the same digest, so the
    // format itself may not count.
    const QImage sameInAnotherFormat = opaque.convertToFormat(QImage::Format_ARGB32);
    QImage onePixelOff = opaque.copy();
    onePixelOff.setPixel(3, 4, qRgb(1, 2, 3));
    EXPECT_EQ(Reading::pixelDigest(opaque), Reading::pixelDigest(sameInAnotherFormat));
    EXPECT_NE(Reading::pixelDigest(opaque), Reading::pixelDigest(onePixelOff));
    // Both sizes hold 200 pixels of a single colour, 20 × 10 against 10 × 20, so only the
    // dimensions can tell these digests apart.
    EXPECT_NE(Reading::pixelDigest(opaque), Reading::pixelDigest(opaque.scaled(10, 20)));
    EXPECT_TRUE(Reading::pixelDigest(QImage()).isEmpty());
}

// The row after its owner placed `initial`.
std::unique_ptr<MetadataArtworkRow> placedRow(std::optional<QImage> initial)
{
    auto row = std::make_unique<MetadataArtworkRow>(Metadata::Field::of(Metadata::Key::artwork));
    row->setArtworkImage(initial);
    // Set after the picture, because changes count as edits from here on. With the two calls
    // swapped, the initial picture would itself be a change from an empty row.
    row->setDidSetInitialArtwork(true);
    return row;
}

// Waits for the row to finish reading, which may take several turns of the event loop. True means
// that the reading ended, not that a picture was taken: a refused offer gives true as well.
bool readsOffer(MetadataArtworkRow& row, const QMimeData& data)
{
    row.takeOffer(data);
    return TestSupport::processEventsUntil([&] { return !row.isReadingOffer(); });
}

TEST(MetadataArtworkRow, OnlyAChangeOfPixelsAfterThePlacementCounts)
{
    auto row = placedRow(filled(Qt::red));
    EXPECT_FALSE(row->isModified());
    row->setArtworkImage(filled(Qt::red)); // another object, the same pixels
    EXPECT_FALSE(row->isModified());
    EXPECT_EQ(row->imageAddButton()->text(), QStringLiteral("Edit"));

    std::vector<std::pair<bool, bool>> reports;
    // Installed only after the checks above, so the list holds just the two transitions that
    // follow, each as the new state and then the previous one.
    row->setModifiedStateChangeAction([&](bool modified, bool previous) { reports.emplace_back(modified, previous); });
    row->setArtworkImage(std::nullopt);
    EXPECT_TRUE(row->isModified());
    // Modified with no picture is how a removal looks, as opposed to a row that was left alone.
    EXPECT_FALSE(row->artworkPicture().has_value());
    EXPECT_EQ(row->imageAddButton()->text(), QStringLiteral("Add"));
    // The reset makes the present state the new starting point, and it is reported like any other
    // transition.
    row->resetArtworkModification();
    EXPECT_FALSE(row->isModified());
    EXPECT_EQ(reports, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));

    // Clearing a row that had no picture changes nothing, so it must not pass for a removal.
    auto empty = placedRow(std::nullopt);
    empty->setArtworkImage(std::nullopt);
    EXPECT_FALSE(empty->isModified());
}

TEST(MetadataArtworkRow, DifferingCoversShowTheMarkUntilAPictureIsChosen)
{
    auto row = placedRow(filled(Qt::red));
    // Marking the row takes the red picture away without counting as an edit, since the user chose
    // nothing. The button still says Edit although no single picture is there.
    row->setMultipleImageValues(true);
    EXPECT_FALSE(row->isModified());
    EXPECT_FALSE(row->artworkImage().has_value());
    EXPECT_FALSE(row->multipleValuesLabel()->isHidden());
    EXPECT_EQ(row->imageAddButton()->text(), QStringLiteral("Edit"));

    QMimeData data;
    data.setData(QStringLiteral("image/png"), encoded(filled(Qt::green)));
    ASSERT_TRUE(readsOffer(*row, data));
    EXPECT_TRUE(row->isModified());
    EXPECT_FALSE(row->multipleValuesLabel()->isHidden());
    ASSERT_TRUE(row->artworkPicture().has_value());
    EXPECT_EQ(row->artworkPicture()->encoded, data.data(QStringLiteral("image/png"))); // written as offered
}

TEST(MetadataArtworkRow, RefusedOffersLeaveTheArtworkAsItWas)
{
    QTemporaryDir folder;
    // The name ends in .png but the content is text, so the refusal has to come from the bytes and
    // not from the extension.
    const QString notAPicture = folder.filePath(QStringLiteral("notes.png"));
    QFile file(notAPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain words, no picture");
    file.close();
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        Error expected;
    };
    // The three cases cover no picture data at all, a file that has to be read first, and a header
    // claiming 8,000 × 8,000 = 64 million pixels, which is over the limit of 50 million.
    const std::vector<Case> cases{
        {"text only", [](QMimeData& d) { d.setText(QStringLiteral("hello")); }, Error::noImage},
        {"dropped file that is no picture", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(notAPicture)}); }, Error::noImage},
        {"too many pixels", [](QMimeData& d) { d.setData(QStringLiteral("image/png"), pngClaiming(8'000, 8'000)); }, Error::tooLarge},
    };
    for (const Case& c : cases) {
        // A new row for each case, so that nothing left by one refusal can hide a fault in the
        // next.
        auto row = placedRow(filled(Qt::red));
        QSignalSpy refused(row.get(), &MetadataArtworkRow::imageRefused);
        QMimeData data;
        c.fill(data);
        ASSERT_TRUE(readsOffer(*row, data)) << c.name;
        // Asserted rather than expected, because the next line takes the first report and would
        // fail badly on an empty list.
        ASSERT_EQ(refused.count(), 1) << c.name;
        EXPECT_EQ(refused.front().front().value<Error>(), c.expected) << c.name;
        EXPECT_FALSE(row->isModified()) << c.name;
        // Without a picture the fallback is a null image, whose digest is empty, so a lost cover
        // shows up as a mismatch and no empty optional is read.
        EXPECT_EQ(Reading::pixelDigest(row->artworkImage().value_or(QImage())), Reading::pixelDigest(filled(Qt::red))) << c.name;
    }
}

TEST(MetadataArtworkRow, PasteTakesTheClipboardsPictureAndADisabledRowStillTakesIt)
{
    auto row = placedRow(std::nullopt);
    // Disabling hides the row's buttons, yet a paste called directly on the row still goes
    // through.
    row->setEnabled(false);
    EXPECT_TRUE(row->actions()->isHidden());
    // Allocated with new because the clipboard takes ownership of the data and deletes it later.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), encoded(filled(Qt::yellow)));
    QGuiApplication::clipboard()->setMimeData(data);
    row->pasteArtwork();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !row->isReadingOffer(); }));
    EXPECT_TRUE(row->isModified());
}

TEST(MetadataArtworkRow, ADropOfAPictureIsTakenAndADropOfTextIsNot)
{
    auto row = placedRow(std::nullopt);
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so that an accepted event can only mean the row accepted it.
    refused.setAccepted(false);
    QApplication::sendEvent(row.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    // The events only point to this data and do not own it, so it stays in scope until the row has
    // finished reading the drop.
    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), encoded(filled(Qt::darkGreen)));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(row.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row.get(), &drop);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !row->isReadingOffer(); }));
    EXPECT_TRUE(row->isModified());
    EXPECT_EQ(Reading::pixelDigest(*row->artworkImage()), Reading::pixelDigest(filled(Qt::darkGreen)));
}

TEST(MetadataArtworkRow, CopyIsOfferedOnlyWhileAPictureShows)
{
    auto row = placedRow(std::nullopt);
    EXPECT_FALSE(row->imageView()->canCopy());
    // The clipboard is shared by the whole process and may still hold a picture from an earlier
    // test, which would spoil the check after the copy.
    QGuiApplication::clipboard()->clear();
    row->imageView()->copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    row->setArtworkImage(filled(Qt::magenta));
    ASSERT_TRUE(row->imageView()->canCopy());
    // This time the copy goes through the keyboard shortcut, which covers the key handling as well
    // as the copying.
    QTest::keyClick(row->imageView(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Reading::pixelDigest(QGuiApplication::clipboard()->image()), Reading::pixelDigest(filled(Qt::magenta)));
}

QStringList actionNames(QMenu& menu)
{
    // Emitting the signal by hand lets the menu bring its entries up to date as if it were about
    // to open, without a popup. Actions without an object name are left out of the result.
    emit menu.aboutToShow();
    QStringList names;
    for (QAction* action : menu.actions())
        if (!action->objectName().isEmpty())
            names << action->objectName();
    return names;
}

TEST(MetadataArtworkMenu, RemoveIsOfferedOnlyWhileAPictureShowsAndCountsAsAnEdit)
{
    auto row = placedRow(std::nullopt);
    attachArtworkMenu(*row, std::make_shared<Song>(Song::Parameters{.title = QStringLiteral("a")}));
    QMenu* menu = row->imageAddButton()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionNames(*menu), (QStringList{QStringLiteral("artworkWebSearch"), QStringLiteral("artworkPaste")}));
    row->setArtworkImage(filled(Qt::cyan));
    // Makes the cyan picture the starting point, so that the edit seen at the end can only come
    // from the removal. The picture itself stays, which is why Remove is now listed.
    row->resetArtworkModification();
    EXPECT_EQ(actionNames(*menu),
              (QStringList{QStringLiteral("artworkWebSearch"), QStringLiteral("artworkPaste"), QStringLiteral("artworkRemove")}));
    menu->findChild<QAction*>(QStringLiteral("artworkRemove"))->trigger();
    EXPECT_FALSE(row->artworkImage().has_value());
    EXPECT_TRUE(row->isModified());
}

// Answers from a table of pictures by song title, at once, and counts the requests.
class TableArtworkProvider final : public ArtworkProvider {
public:
    std::map<QString, QImage> pictures;
    int requests = 0;

    // The completion runs before this function returns, so callers must cope with an answer that
    // arrives inside their own request. Nothing is left pending, hence the null return.
    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr& entity, const QSizeF&, Completion completion) override
    {
        ++requests;
        const auto song = std::dynamic_pointer_cast<const Song>(entity);
        // An entity that is no song, a song without a title and a title missing from the table all
        // end up as a null image, which stands for no cover.
        const auto found = song && song->title() ? pictures.find(*song->title()) : pictures.end();
        // The copy has its own pixel data, so equal covers can be recognised only by their pixels
        // and not by a shared image.
        completion(found == pictures.end() ? QImage() : found->second.copy());
        return nullptr;
    }
};

class MetadataArtworkLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { provider_ = std::make_shared<TableArtworkProvider>(); }

    static SongList songs(std::initializer_list<const char*> titles)
    {
        SongList list;
        for (const char* title : titles)
            list.push_back(std::make_shared<Song>(Song::Parameters{.title = QString::fromLatin1(title)}));
        return list;
    }
    void load(const SongList& songs, MetadataArtworkRow& row)
    {
        // The loader lives only for this call, so the wait must end before it is destroyed. A
        // failed assertion here leaves this helper but not the test that called it.
        MetadataArtworkLoader loader(songs, row, provider_);
        loader.start();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return loader.isFinished(); }));
    }

    std::shared_ptr<TableArtworkProvider> provider_;
};

TEST_F(MetadataArtworkLoaderTest, EqualCoversLoadedApartShowAsOne)
{
    provider_->pictures = {{"a", filled(Qt::red)}, {"b", filled(Qt::red)}, {"c", filled(Qt::red)}};
    MetadataArtworkRow row(Metadata::Field::of(Metadata::Key::artwork));
    load(songs({"a", "b", "c"}), row);
    EXPECT_FALSE(row.isMultipleImageValues());
    EXPECT_TRUE(row.artworkImage().has_value());
    EXPECT_TRUE(row.didSetInitialArtwork());
    EXPECT_FALSE(row.isModified());
    // Covers can be called equal only after every song has been asked, so three songs take three
    // requests.
    EXPECT_EQ(provider_->requests, 3);
}

TEST_F(MetadataArtworkLoaderTest, TheFirstDifferenceMarksTheRowAndEndsTheLoading)
{
    struct Case {
        std::map<QString, QImage> pictures;
        int requests;
    };
    // In each case the second answer already differs from the first, so the third song is never
    // asked. A missing cover counts as a value of its own, whichever of the two songs lacks it.
    const std::vector<Case> cases{
        {{{"a", filled(Qt::red)}, {"b", filled(Qt::blue)}, {"c", filled(Qt::red)}}, 2},
        {{{"a", filled(Qt::red)}}, 2},              // one with a cover, one without
        {{{"b", filled(Qt::red)}, {"c", filled(Qt::red)}}, 2}, // the first without
    };
    for (const Case& c : cases) {
        provider_->pictures = c.pictures;
        // The provider is shared by all the cases, so the count starts again for each one.
        provider_->requests = 0;
        MetadataArtworkRow row(Metadata::Field::of(Metadata::Key::artwork));
        load(songs({"a", "b", "c"}), row);
        EXPECT_TRUE(row.isMultipleImageValues());
        EXPECT_FALSE(row.artworkImage().has_value());
        EXPECT_FALSE(row.isModified());
        EXPECT_EQ(provider_->requests, c.requests);
    }
}

TEST_F(MetadataArtworkLoaderTest, AChoiceMadeWhileLoadingStands)
{
    provider_->pictures = {{"a", filled(Qt::red)}, {"b", filled(Qt::blue)}};
    MetadataArtworkRow row(Metadata::Field::of(Metadata::Key::artwork));
    // Built here and not through load, because the choice has to fall between the start and the
    // end of the loading.
    MetadataArtworkLoader loader(songs({"a", "b"}), row, provider_);
    loader.start(); // the first cover is placed at once; the second is asked on the next turn
    row.setArtworkImage(filled(Qt::green));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return loader.isFinished(); }));
    // Red and blue differ and would otherwise mark the row. Green matches neither, so finding it
    // at the end shows that the later answer did not replace the choice.
    EXPECT_FALSE(row.isMultipleImageValues());
    EXPECT_TRUE(row.isModified());
    EXPECT_EQ(Reading::pixelDigest(*row.artworkImage()), Reading::pixelDigest(filled(Qt::green)));
}

} // namespace
