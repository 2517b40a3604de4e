/*
 * Turns editor errors, songs and the large-picture question into text for the user. The hosts show
 * these sentences; the function made by askAboutLargeArtwork is what MetadataEditor calls before a
 * large write.
 */
#include "Tolva/Editor/MetadataEditorTexts.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>

namespace Tolva {

QString editorProblemText(MetadataEditorError error, const QStringList& details)
{
    switch (error) {
    case MetadataEditorError::gainDoesNotParse:
        return VeskKitCore::localizedString("Metadata.Save.NotANumber", "Metadata").arg(details.join(QStringLiteral(", ")));
    case MetadataEditorError::writeFailed:
        return VeskKitCore::localizedString("Metadata.Save.Failed", "Metadata").arg(details.join(QLatin1Char('\n')));
    // Empty because the user has just answered that question and needs no message.
    case MetadataEditorError::largeArtworkDeclined: return QString();
    }
    return QString();
}

QString songFileName(const Song& song)
{
    return QFileInfo(song.assetUrl().path()).fileName();
}

QString songsName(const SongList& songs)
{
    // An empty list or a single null song ends here too, which keeps front() below from being used
    // on either.
    if (songs.size() != 1 || !songs.front())
        return DisplayUtilities::songsString(static_cast<long long>(songs.size()));
    if (const auto title = songs.front()->title(); title && !title->isEmpty())
        return *title;
    return songFileName(*songs.front());
}

MetadataEditor::LargeArtworkQuestion askAboutLargeArtwork(QWidget* parent)
{
    // The returned function may outlive the parent; the box then opens without one.
    QPointer<QWidget> guarded(parent);
    return [guarded](qint64 bytes, std::size_t files) {
        const QString text = VeskKitCore::localizedString("Metadata.Artwork.LargeWrite", "Metadata")
                                 .arg(QLocale().formattedDataSize(bytes), QLocale().toString(qulonglong(files)));
        // Cancel is the default button, so pressing Enter at once refuses the write.
        return QMessageBox::question(guarded, QString(), text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Yes;
    };
}

} // namespace Tolva
