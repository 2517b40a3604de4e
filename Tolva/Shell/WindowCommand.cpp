#include "Tolva/Shell/WindowCommand.h"

#include <utility>

namespace Tolva {

namespace {

constexpr std::pair<WindowCommand, const char*> names[] = {
    {WindowCommand::goToArtists, "goToArtists"},       {WindowCommand::goToAlbums, "goToAlbums"},
    {WindowCommand::goToSongs, "goToSongs"},           {WindowCommand::goToGenres, "goToGenres"},
    {WindowCommand::goToComposers, "goToComposers"},   {WindowCommand::goToYears, "goToYears"},
    {WindowCommand::goToNowPlaying, "goToNowPlaying"}, {WindowCommand::showUpNext, "showUpNext"},
    {WindowCommand::toggleInspector, "toggleInspector"}, {WindowCommand::openSearch, "openSearch"},
    {WindowCommand::goToNextItem, "goToNextItem"},     {WindowCommand::goToPreviousItem, "goToPreviousItem"},
    {WindowCommand::addToPlaylist, "addToPlaylist"},   {WindowCommand::goToAlbum, "goToAlbum"},
    {WindowCommand::goToArtist, "goToArtist"},         {WindowCommand::showImportHelp, "showImportHelp"},
    {WindowCommand::showTransfers, "showTransfers"},
};

} // namespace

std::optional<WindowCommand> windowCommandNamed(const QString& name)
{
    for (const auto& [command, text] : names)
        if (name == QLatin1String(text))
            return command;
    return std::nullopt;
}

QString nameOf(WindowCommand command)
{
    for (const auto& [known, text] : names)
        if (known == command)
            return QString::fromLatin1(text);
    return {};
}

const std::vector<WindowCommand>& allWindowCommands()
{
    static const std::vector<WindowCommand> commands = [] {
        std::vector<WindowCommand> list;
        for (const auto& entry : names)
            list.push_back(entry.first);
        return list;
    }();
    return commands;
}

} // namespace Tolva
