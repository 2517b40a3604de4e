#include "Tolva/Pictures/GetInfoPictures.h"

#include "Tolva/Editor/GetInfoWindow.h"
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include "TolvaModel/Entities/Song.h"

#include <QApplication>
#include <QLineEdit>
#include <QThread>

using namespace Tolva;

namespace Pictures {

namespace {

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

} // namespace

void saveGetInfoPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    GetInfoWindow one({song("Morning Light", "Days", 1, 2019)}, {});
    one.setAttribute(Qt::WA_DeleteOnClose, false);
    one.show();
    save(&one, prefix + QStringLiteral("getinfo-one.png"));

    GetInfoWindow many({song("Morning Light", "Days", 1, 2019), song("Evening Tide", "Days", 2, 2020)}, {});
    many.setAttribute(Qt::WA_DeleteOnClose, false);
    many.show();
    save(&many, prefix + QStringLiteral("getinfo-many.png"));

    dynamic_cast<MetadataTextFieldRow*>(many.form().row(Metadata::Key::genre))->textField()->setText(QStringLiteral("Dream Pop"));
    many.editor().save();
    for (int turn = 0; turn < 400 && many.editor().isSaving(); ++turn) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    save(&many, prefix + QStringLiteral("getinfo-failed.png"));

    one.resize(360, 640);
    save(&one, prefix + QStringLiteral("getinfo-compact.png"));
}

} // namespace Pictures
