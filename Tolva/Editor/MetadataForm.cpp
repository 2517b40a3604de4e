/*
 * Builds the column of rows for the editor's songs and keeps it in step with them. reload() makes
 * every row anew, while replaceRow() swaps a single one in place; both go through makeRow, which
 * picks the widget for a key, and insertRow, which registers editable rows with the editor. rows_
 * and the editor hold raw pointers to the same widgets, so a row leaves the editor before it is
 * deleted. Lyrics arrive through callbacks, which check that the form still exists before they
 * replace the lyrics row.
 */
#include "Tolva/Editor/MetadataForm.h"

#include "Tolva/Editor/MetadataArtworkLoader.h"
#include "Tolva/Editor/MetadataArtworkMenu.h"
#include "Tolva/Editor/MetadataArtworkRow.h"
#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataLocationSection.h"
#include "Tolva/Editor/MetadataNumberRows.h"
#include "Tolva/Editor/MetadataReadOnlyRow.h"
#include "Tolva/Editor/MetadataShownValues.h"
#include "Tolva/Editor/MetadataSwitchRow.h"
#include "Tolva/Editor/MetadataTechnicalValues.h"
#include "Tolva/Editor/MetadataTextRows.h"
#include "Tolva/Editor/SongWebSearch.h"

#include "TolvaCore/Library/Entities/DatabaseSong.h"
#include "TolvaCore/Metadata/LyricsFetcher.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace Tolva {

namespace {

using Key = Metadata::Key;
using Error = ArtworkImageReading::ArtworkImageError;

// The order here is the order on screen, as reload() inserts the rows one after another.
constexpr std::array formKeys{Key::artwork,      Key::title,      Key::artistName, Key::albumArtistName,     Key::albumTitle,
                              Key::genre,        Key::composer,   Key::trackNumber, Key::discNumber,         Key::yearReleased,
                              Key::lyrics,       Key::isPartOfCompilation,          Key::normalizationGainDb, Key::duration,
                              Key::fileSize,     Key::format,     Key::bitrate,     Key::sampleRate,         Key::playCount,
                              Key::lastPlayed,   Key::dateAdded};

QString refusalText(Error error)
{
    const char* key = error == Error::tooLarge ? "Metadata.Artwork.TooLarge"
        : error == Error::unreadable           ? "Metadata.Artwork.Unreadable"
                                               : nullptr;
    // Any error other than the two above is told as a clipboard without an image.
    if (!key)
        return VeskKitCore::localizedString(QStringLiteral("Empty.NoImageOnClipboard"), QStringLiteral("Library"));
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Metadata"));
}

void lookUpWithProviders(const SongPtr& song, std::function<void(bool)> completion, std::shared_ptr<LyricsFetcher> fetcher,
                         std::shared_ptr<MetadataWriter> writer)
{
    // Any error, not only missing lyrics, opens the web search and completes with false.
    const auto answered = [song, completion](std::optional<LyricsErrorCode> error) {
        if (error)
            SongWebSearch::open(*song, SongWebSearch::Kind::lyrics);
        completion(!error);
    };
    // Without a fetcher the completion runs before this function returns.
    if (!fetcher)
        return answered(LyricsErrorCode::noLyricsFound);
    LyricsHelper::fetchLyrics(song, std::nullopt, answered, std::move(fetcher), std::move(writer));
}

} // namespace

MetadataForm::MetadataForm(MetadataEditor& editor, std::shared_ptr<ArtworkProvider> artwork,
                           std::shared_ptr<MetadataWriter> lyricsWriter, std::shared_ptr<LyricsFetcher> lyricsFetcher, QWidget* parent)
    : QWidget(parent), editor_(editor), artwork_(std::move(artwork)), lyricsWriter_(std::move(lyricsWriter)),
      lyricsFetcher_(std::move(lyricsFetcher)), rowsLayout_(new QVBoxLayout(this)), location_(new MetadataLocationSection(this))
{
    rowsLayout_->setContentsMargins(0, 10, 0, 20);
    rowsLayout_->setSpacing(0);
    // The location section and the stretch stay the last two layout items; reload() counts on that
    // when it places rows.
    rowsLayout_->addWidget(location_);
    rowsLayout_->addStretch(1);
    reload();
}

void MetadataForm::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The editor must forget its pointers before the rows are deleted below.
    editor_.clearRows();
    // The loader is a child of the artwork row and works on it, so it goes first rather than
    // during that row's destruction.
    delete artworkLoader_;
    for (auto& [key, row] : rows_)
        delete row;
    rows_.clear();
    const bool several = editor_.songs().size() > 1;
    for (const Key key : formKeys) {
        if (several && (key == Key::title || key == Key::lyrics))
            continue;
        // Inserts before the location section and the stretch: with no rows count() is 2 and the
        // first goes to 0, the next to 1, and so on.
        insertRow(key, makeRow(key), rowsLayout_->count() - 2);
    }
    location_->showLocation(editor_.songs());
    if (artworkLoader_)
        artworkLoader_->start();
    // A library song's lyrics are read when first shown: the row starts again from them once they are in,
    // unless it was edited meanwhile.
    if (!several && !editor_.songs().empty()) {
        loadLyricsIfNeeded(editor_.songs().front(), [form = QPointer<MetadataForm>(this), asked = editor_.songs().front()] {
            // The answer may come after the form moved to other songs; only the song that was
            // asked about may refresh the row.
            if (!form || form->editor_.songs().size() != 1 || form->editor_.songs().front() != asked)
                return;
            const auto row = form->rows_.find(Key::lyrics);
            if (row != form->rows_.end() && !row->second->isModified() && !row->second->isEditing())
                form->replaceRow(Key::lyrics);
        });
    }
}

void MetadataForm::reloadAfterSave()
{
    // If page A was saved and page B is now shown with edits, nothing is reloaded and B's edits
    // stay; without edits B is simply rebuilt.
    if (editor_.songs() == editor_.savedSongs() || editor_.modifiedFields().empty())
        reload();
}

void MetadataForm::insertRow(Key key, MetadataRow* row, int position)
{
    rowsLayout_->insertWidget(position, row);
    // Read-only rows never reach the editor, so they are neither counted as modified nor locked
    // during a save.
    if (!Metadata::Field::of(key).isReadOnly())
        editor_.addRow(*row);
    QPointer<MetadataForm> form(this);
    row->setEditModeToggleAction([form](bool editing) {
        // The action is looked up at the time of the call: the constructor already builds rows,
        // before a host can set one.
        if (form && form->editModeToggleAction_)
            form->editModeToggleAction_(editing);
    });
    rows_[key] = row;
}

void MetadataForm::rebuildRows(const std::vector<Metadata::Item>& written)
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const Metadata::Item& item : written) {
        const auto found = rows_.find(item.field.key);
        if (found == rows_.end())
            continue;
        MetadataRow* old = found->second;
        if (auto* artwork = dynamic_cast<MetadataArtworkRow*>(old)) {
            // The row itself stays, and with it the picture it shows.
            artwork->resetArtworkModification();
            continue;
        }
        // Edited again while the files were written: the newer edit stays for the next save.
        if (old->isEditing() || old->currentValue() != item.value)
            continue;
        replaceRow(item.field.key);
    }
}

// A new row in the old one's place, starting from the songs' values now.
void MetadataForm::replaceRow(Key key)
{
    const auto found = rows_.find(key);
    if (found == rows_.end())
        return;
    MetadataRow* old = found->second;
    // Taken while the old row is still in the layout. If it was at 4, deleting it moves the next
    // row to 4, and inserting at 4 pushes that one back to 5.
    const int position = rowsLayout_->indexOf(old);
    editor_.removeRow(*old);
    rows_.erase(found);
    delete old;
    insertRow(key, makeRow(key), position);
}

void MetadataForm::lookUpLyrics(QWidget* button)
{
    if (editor_.songs().empty())
        return;
    // Keeps a second look-up from starting while this one runs; the answer turns the button on
    // again, found or not.
    button->setEnabled(false);
    QPointer<MetadataForm> form(this);
    QPointer<QWidget> guardedButton(button);
    // A look-up set from outside replaces the default, which captures its own shared pointers to
    // fetcher and writer and so does not depend on the form.
    const LyricsLookUp lookUp = lyricsLookUp_ ? lyricsLookUp_
                                              : LyricsLookUp([fetcher = lyricsFetcher_, writer = lyricsWriter_](
                                                                 const SongPtr& song, std::function<void(bool)> completion) {
                                                    lookUpWithProviders(song, std::move(completion), fetcher, writer);
                                                });
    lookUp(editor_.songs().front(), [form, guardedButton](bool found) {
        if (guardedButton)
            guardedButton->setEnabled(true);
        if (!found || !form)
            return;
        // The row goes on a later turn: its button may still be reporting this click.
        QMetaObject::invokeMethod(
            form,
            [form] {
                if (form)
                    form->replaceRow(Key::lyrics);
            },
            Qt::QueuedConnection);
    });
}

MetadataRow* MetadataForm::row(Key key) const
{
    const auto found = rows_.find(key);
    // Null for a key the form left out, such as the title when several songs are shown.
    return found == rows_.end() ? nullptr : found->second;
}

MetadataArtworkLoader* MetadataForm::artworkLoader() const
{
    return artworkLoader_;
}

std::optional<Key> MetadataForm::editingKey() const
{
    // Walks the map in key order, not in form order, and returns the first row being edited.
    for (const auto& [key, row] : rows_)
        if (row->isEditing())
            return key;
    return std::nullopt;
}

MetadataRow* MetadataForm::makeRow(Key key)
{
    const Metadata::Field field = Metadata::Field::of(key);
    const SongList& songs = editor_.songs();
    // Read-only fields are settled first, so the switch below deals only with editable ones and
    // its default can build a text row.
    if (field.isReadOnly()) {
        const auto shown = MetadataTechnicalValues::shownText(songs, key);
        return new MetadataReadOnlyRow(field, shown.text, shown.isPlaceholder, this);
    }
    switch (key) {
    case Key::artwork: return makeArtworkRow(field);
    case Key::trackNumber:
    case Key::discNumber: {
        // Number and total share one row, so both values are read together.
        const auto pair = MetadataShownValues::numberPairValues(songs, key);
        return new MetadataNumberSetRow(field, pair.number, pair.count, this);
    }
    case Key::yearReleased:
    case Key::normalizationGainDb:
        return new MetadataNumberRow(field, MetadataShownValues::displayValue(songs, key), this);
    case Key::isPartOfCompilation:
        return new MetadataSwitchRow(field, MetadataShownValues::allSongsArePartOfCompilation(songs), this);
    default: {
        MetadataRow* row = makeTextInputRow(field, MetadataShownValues::displayValue(songs, key), this);
        // Only the lyrics row has a search button. The captured pointer is also the sender, so the
        // connection ends with the button and never sees it deleted.
        if (auto* lyrics = dynamic_cast<MetadataLyricsRow*>(row))
            connect(lyrics->lyricsSearchButton(), &QPushButton::clicked, this,
                    [this, button = lyrics->lyricsSearchButton()] { lookUpLyrics(button); });
        return row;
    }
    }
}

MetadataRow* MetadataForm::makeArtworkRow(const Metadata::Field& field)
{
    auto* row = new MetadataArtworkRow(field, this);
    attachArtworkMenu(*row, editor_.songs().empty() ? nullptr : editor_.songs().front());
    connect(row, &MetadataArtworkRow::imageRefused, this, [this](Error error) { emit problem(refusalText(error)); });
    // Parented to the row, so deleting the row also deletes the loader and clears artworkLoader_.
    // It is only created here; reload() starts it once all rows are placed.
    artworkLoader_ = new MetadataArtworkLoader(editor_.songs(), *row, artwork_, row);
    return row;
}

} // namespace Tolva
