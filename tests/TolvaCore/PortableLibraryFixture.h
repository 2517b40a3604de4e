#pragma once

#include "LibraryTestFixture.h"

namespace LibraryTesting {

// A library with two liked songs of the album "Record" by "Band": "Visible", and "Secret", which is
// hidden and must never leave the device.
class VisibleAndHiddenSongFixture : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        std::vector<Tolva::SongRecord> rows;
        for (const auto& [id, title] : {std::pair{"v.mp3", "Visible"}, std::pair{"h.mp3", "Secret"}}) {
            auto row = songRow(QString::fromLatin1(id), QString::fromLatin1(title));
            row.albumTitle = QStringLiteral("Record");
            row.albumArtistName = QStringLiteral("Band");
            rows.push_back(row);
            auto state = userRow(QString::fromLatin1(id));
            state.isFavorite = true;
            state.isHidden = QString::fromLatin1(title) == QStringLiteral("Secret");
            userRows.push_back(state);
        }
        saveRows(rows);
        for (const auto& state : userRows)
            saveUser(state);
        bumpVersion();
    }

    std::vector<Tolva::UserMetadataRecord> userRows;
};

} // namespace LibraryTesting
