#include "Tolva/Editor/MetadataForm.h"

#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataNumberRows.h"
#include "Tolva/Editor/MetadataShownValues.h"
#include "Tolva/Editor/MetadataSwitchRow.h"
#include "Tolva/Editor/MetadataTextRows.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QVBoxLayout>

#include <array>

namespace Tolva {

namespace {

using Key = Metadata::Key;

constexpr std::array editableKeys{Key::title,       Key::artistName,  Key::albumArtistName, Key::albumTitle,
                                  Key::genre,       Key::composer,    Key::trackNumber,     Key::discNumber,
                                  Key::yearReleased, Key::lyrics,     Key::isPartOfCompilation, Key::normalizationGainDb};

} // namespace

MetadataForm::MetadataForm(MetadataEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), rowsLayout_(new QVBoxLayout(this))
{
    rowsLayout_->setContentsMargins(0, 10, 0, 10);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    reload();
}

void MetadataForm::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    editor_.clearRows();
    for (auto& [key, row] : rows_)
        delete row;
    rows_.clear();
    const bool several = editor_.songs().size() > 1;
    for (const Key key : editableKeys) {
        if (several && (key == Key::title || key == Key::lyrics))
            continue;
        MetadataRow* row = makeRow(key);
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
        editor_.addRow(*row);
        rows_.emplace(key, row);
    }
}

MetadataRow* MetadataForm::row(Metadata::Key key) const
{
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second;
}

MetadataRow* MetadataForm::makeRow(Key key)
{
    const Metadata::Field field = Metadata::Field::of(key);
    const SongList& songs = editor_.songs();
    switch (key) {
    case Key::trackNumber:
    case Key::discNumber: {
        const auto pair = MetadataShownValues::numberPairValues(songs, key);
        return new MetadataNumberSetRow(field, pair.number, pair.count, this);
    }
    case Key::yearReleased:
    case Key::normalizationGainDb:
        return new MetadataNumberRow(field, MetadataShownValues::displayValue(songs, key), this);
    case Key::isPartOfCompilation:
        return new MetadataSwitchRow(field, MetadataShownValues::allSongsArePartOfCompilation(songs), this);
    default:
        return makeTextInputRow(field, MetadataShownValues::displayValue(songs, key), this);
    }
}

} // namespace Tolva
