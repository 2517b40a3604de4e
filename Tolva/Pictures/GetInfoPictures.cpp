/*
 * Saves pictures of the metadata editor in its three forms, a window, an inspector and a sheet,
 * for made-up songs. The windows are built on the stack, share one writer and are brought into
 * each state by calling their rows and editor directly. A real save is attempted on songs that
 * have no file, and the loop waits for it to end before the failed state is pictured. The first
 * window stays open throughout and is resized later for the tall and the narrow picture.
 */
#include "Tolva/Pictures/GetInfoPictures.h"

#include "Tolva/Editor/GetInfoWindow.h"
#include "Tolva/Editor/MetadataArtworkRow.h"
#include "Tolva/Editor/MetadataInspector.h"
#include "Tolva/Editor/MetadataSheet.h"
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QThread>

using namespace Tolva;

namespace Pictures {

namespace {

// Title, album, track and year vary with the arguments while the rest is the same for each song.
// Two songs made here can thus agree on the genre and differ in the year. No composer is set.
SongPtr song(const char* title, const char* album, int track, std::optional<int> year)
{
    // No file behind the songs: a save fails for each, which is what the failure picture shows.
    return std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(QStringLiteral("/nonexistent/%1.flac").arg(track)),
                                                   .title = QString::fromUtf8(title),
                                                   .artistName = QStringLiteral("The Dawn"),
                                                   .albumTitle = QString::fromUtf8(album),
                                                   .albumTrackNumber = track,
                                                   .albumTrackCount = 12,
                                                   .yearReleased = year,
                                                   .genre = QStringLiteral("Ambient"),
                                                   .lyrics = QStringLiteral("First line\nSecond line"),
                                                   .normalizationGainDb = -6.5f});
}

QImage cover()
{
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 400, 400);
    gradient.setColorAt(0, QColor(236, 170, 90));
    gradient.setColorAt(1, QColor(90, 60, 140));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// The form hands out its rows by key under a common type; the cast reaches the calls that artwork
// rows alone have.
MetadataArtworkRow* artworkRow(MetadataForm& form)
{
    return dynamic_cast<MetadataArtworkRow*>(form.row(Metadata::Key::artwork));
}

} // namespace

void saveGetInfoPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto writer = std::make_shared<MetadataWriter>();
    GetInfoWindow one({song("Morning Light", "Days", 1, 2019)}, {}, nullptr, writer);
    // The window is a local variable. With this attribute on, closing it would have Qt call delete
    // on an object that was not made with new.
    one.setAttribute(Qt::WA_DeleteOnClose, false);
    // The songs have no file to read a picture from, so the row is given one directly.
    artworkRow(one.form())->setArtworkImage(cover());
    one.show();
    save(&one, prefix + QStringLiteral("getinfo-one.png"));

    GetInfoWindow many({song("Morning Light", "Days", 1, 2019), song("Evening Tide", "Days", 2, 2020)}, {}, nullptr, writer);
    many.setAttribute(Qt::WA_DeleteOnClose, false);
    artworkRow(many.form())->setMultipleImageValues(true);
    many.show();
    save(&many, prefix + QStringLiteral("getinfo-many.png"));

    // Both songs have the genre "Ambient", so the new text is a real change and gives the save
    // something to write.
    dynamic_cast<MetadataTextFieldRow*>(many.form().row(Metadata::Key::genre))->textField()->setText(QStringLiteral("Dream Pop"));
    many.editor().save();
    // Processing events lets the outcome reach the editor. The count ends the wait after 400
    // pauses of 5 ms, about two seconds, should the save not finish.
    for (int turn = 0; turn < 400 && many.editor().isSaving(); ++turn) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    save(&many, prefix + QStringLiteral("getinfo-failed.png"));

    one.resize(560, 1500);
    save(&one, prefix + QStringLiteral("getinfo-one-whole.png"));
    one.resize(360, 640);
    save(&one, prefix + QStringLiteral("getinfo-compact.png"));

    MetadataInspector inspector({}, nullptr, writer);
    // The songs are set before the form is asked for its artwork row, so the cover goes into the
    // form that shows them.
    inspector.setSongs({song("Morning Light", "Days", 1, 2019)});
    artworkRow(*inspector.form())->setArtworkImage(cover());
    inspector.resize(340, 900);
    inspector.show();
    save(&inspector, prefix + QStringLiteral("getinfo-inspector.png"));
    inspector.setSongs({});
    save(&inspector, prefix + QStringLiteral("getinfo-inspector-empty.png"));
    inspector.hide();

    MetadataSheet sheet({song("Morning Light", "Days", 1, 2019), song("Evening Tide", "Days", 2, 2020)}, {}, nullptr, writer);
    // An edit that is not saved, so the sheet has something to lose when it is closed below.
    dynamic_cast<MetadataTextFieldRow*>(sheet.form().row(Metadata::Key::composer))->textField()->setText(QStringLiteral("A. Composer"));
    sheet.show();
    QApplication::processEvents();
    save(&sheet, prefix + QStringLiteral("getinfo-sheet.png"));
    // Answers the question about unsaved changes in code; a dialog waiting for a click would hold
    // up the run at close().
    sheet.setDismissQuestion([](QWidget*) { return MetadataDismissal::Choice::discard; });
    sheet.close();
}

} // namespace Pictures
