/*
 * Applies one flag value to each song of a list in turn, by the song's own setter. Liking goes one
 * step further and ends in a one-time alert, remembered in the user defaults so that it stays
 * shown across launches. An empty list changes no song.
 */
#include "TolvaCore/Foundation/LibraryActions.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

void LibraryActions::setFavorite(bool favorite, const SongList& songs)
{
    for (const auto& song : songs)
        song->setFavorite(favorite);
    explainFirstLike();
}

void LibraryActions::setHidden(bool hidden, const SongList& songs)
{
    for (const auto& song : songs)
        song->setHidden(hidden);
}

void LibraryActions::setSkipWhenShuffling(bool skip, const SongList& songs)
{
    for (const auto& song : songs)
        song->setSkipWhenShuffling(skip);
}

void LibraryActions::explainFirstLike()
{
    using VeskKitCore::localizedString;
    const auto& shown = DefaultsKey::didShowFirstLikeAlert();
    if (VeskKitCore::Defaults::boolFor(shown))
        return;
    AlertDescription alert;
    alert.title = localizedString(QStringLiteral("Alert.FirstLike.Title"), QStringLiteral("Library"));
    alert.message = localizedString(QStringLiteral("Alert.FirstLike.Message"), QStringLiteral("Library"));
    alert.buttons.push_back({localizedString(QStringLiteral("Theme.Great"), QStringLiteral("Settings")),
                             AlertDescription::Button::Style::cancel, {}});
    // Without a presenter the alert is skipped, yet the default below is still set, so the
    // explanation does not turn up later either.
    if (alerts_)
        alerts_->presentOnTop(alert);
    VeskKitCore::Defaults::setBool(true, shown);
}

} // namespace Tolva
