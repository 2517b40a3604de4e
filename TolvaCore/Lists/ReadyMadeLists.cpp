/*
 * Turns a static table of list descriptions into smart playlists, and builds the liked songs list
 * the same way without the table. A row brings either a query that yields songs directly or one
 * that yields packed identifiers, which a second step makes into songs. make copies a row's texts
 * and icon names into a Description, and makeList wraps the queries so that they hold the library
 * weakly. The functions here only prepare the queries; running them is left to SmartPlaylist.
 */
#include "TolvaCore/Lists/ReadyMadeLists.h"

#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryLists.h"
#include "TolvaCore/Library/Neighbours/PlayQueueing.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>

namespace Tolva::ReadyMadeLists {

namespace {

using Query = SongList (*)(Library&);
using IdentifiersQuery = PackedIdentifiers (*)(Library&);
using IdentifierList = LibraryLists::IdentifierList;
using KeyGetter = const VeskKitCore::Defaults::Key& (*)();

// A text by its key and table, kept as plain literals so that the static table holds nothing
// localized; localized() looks the text up at each call. The key is null in one row, so make tests
// it before asking for the name.
struct Text {
    const char* key;
    const char* table;
    QString localized() const
    {
        return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
    }
};

// One row of the table. Each row sets either songs or identifiers and leaves the other null, and
// names either a system image or icons of its own. The queries are plain function pointers, so a
// lambda put here cannot capture anything.
struct ListSpec {
    KeyGetter defaultsKey; // null: always built, keyed by name
    Text name;
    Text placeholder;
    const char* systemImage;
    const char* icon;
    const char* cellIcon;
    const char* largeIcon;
    bool isOptional;
    Query songs;                   // lists kept outside the database's lists
    IdentifiersQuery identifiers = nullptr; // the others: identifiers, made into songs when they change
};

// Gives the queue's history back to front: entries A, B, C come out as C, B, A. The reversal works
// on a local list, so the queue's own order stays as it is.
SongList queueHistory(Library& library)
{
    SongList songs = library.queue()->history();
    std::reverse(songs.begin(), songs.end());
    return songs;
}

// The fields for the Metadata.Missing row, which passes all three with false; the two rows for a
// single field build their own list and pass true.
const QStringList& missingAny()
{
    static const QStringList keys{QStringLiteral("albumArtistName"), QStringLiteral("albumTitle"), QStringLiteral("title")};
    return keys;
}

// Build order; the user's stored order is applied to the result.
const std::vector<ListSpec>& utilitySpecs()
{
    // Built once, at the first call. Fields are filled by position, so a row with an identifiers
    // query needs a nullptr in the songs place before it, while a row that ends with its songs
    // query leaves identifiers at its null default. Settings are stored as getters and read only
    // when lists are built. The two rows without a getter are also the two marked optional.
    static const std::vector<ListSpec> specs = {
        {&DefaultsKey::utilityListRecentPlayed, {"Playlist.History", "Playlist"}, {"Playlist.HistoryPlaceholder", "Playlist"},
         "clock.arrow.circlepath", nullptr, nullptr, nullptr, false, &queueHistory},
        {&DefaultsKey::utilityListRecentAdded, {"SmartPlaylist.RecentlyAdded", "Playlist"}, {"Empty.Songs", "Library"},
         "arrow.down.circle", nullptr, nullptr, nullptr, false,
         nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::recentlyAdded, 200); }},
        {&DefaultsKey::utilityListMostSkipped, {"SmartPlaylist.MostSkipped", "Playlist"}, {"Empty.Songs", "Library"},
         "forward", nullptr, nullptr, nullptr, false, nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::mostSkipped, 100); }},
        {&DefaultsKey::utilityListInTolvaFolder, {"Import.Songs", "Import"}, {"Import.SongsPlaceholder", "Import"}, "folder",
         nullptr, nullptr, nullptr, false, nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::fileBased); }},
        {&DefaultsKey::utilityListInAMAL, {"AppleMusic.InLibrary", "Library"}, {"Empty.Songs", "Library"}, nullptr,
         "import-music-outline", nullptr, "import-music-outline", false,
         [](Library& l) { return l.caches().cachedSystemLibrarySongs(); }},
        {&DefaultsKey::utilityListMissingMetadata, {"Metadata.Missing", "Metadata"}, {"Empty.Songs", "Library"},
         "questionmark.circle", nullptr, nullptr, nullptr, false,
         nullptr, [](Library& l) { return l.lists().songIdentifiersMissingFields(missingAny(), false); }},
        {&DefaultsKey::utilityListMissingAlbumArtist, {"Metadata.Missing.AlbumArtist", "Metadata"}, {"Empty.Songs", "Library"},
         "questionmark.app", nullptr, nullptr, nullptr, false,
         nullptr,
         [](Library& l) { return l.lists().songIdentifiersMissingFields({QStringLiteral("albumArtistName")}, true); }},
        {&DefaultsKey::utilityListMissingAlbum, {"Metadata.Missing.AlbumTitle", "Metadata"}, {"Empty.Songs", "Library"},
         "questionmark.square", nullptr, nullptr, nullptr, false,
         nullptr,
         [](Library& l) { return l.lists().songIdentifiersMissingFields({QStringLiteral("albumTitle")}, true); }},
        {&DefaultsKey::utilityListDuplicates, {"Duplicates", "Library"}, {"Empty.Songs", "Library"}, "square.on.square",
         nullptr, nullptr, nullptr, false, nullptr, [](Library& l) { return l.lists().duplicateSongIdentifiers(); }},
        {&DefaultsKey::utilityListCompilation, {"Metadata.Compilation", "Metadata"}, {"Empty.Songs", "Library"},
         "star.square", nullptr, nullptr, nullptr, false, nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::compilation); }},
        {&DefaultsKey::utilityListLossless, {"Metadata.Lossless", "Metadata"}, {"Empty.Songs", "Library"}, "waveform",
         nullptr, nullptr, nullptr, false, nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::lossless); }},
        {&DefaultsKey::utilityListNotLossless, {nullptr, nullptr}, {"Empty.Songs", "Library"}, "waveform.badge.minus",
         nullptr, nullptr, nullptr, false, nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::lossy); }},
        {nullptr, {"SmartPlaylist.SkippedSongs", "Playlist"}, {"SmartPlaylist.SkippedSongsPlaceholder", "Playlist"},
         nullptr, "button-skip", "icon-skip-16", "xl-button-skip", true,
         nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::skipWhenShuffling); }},
        {nullptr, {"Hidden.Songs", "Library"}, {"Hidden.Placeholder", "Library"}, nullptr, "button-hide", "icon-hide-16",
         "xl-button-hide", true, nullptr, [](Library& l) { return l.lists().songIdentifiers(IdentifierList::hidden); }},
    };
    return specs;
}

// Keeps an icon that a row does not name apart from an empty name: null becomes nullopt, not "".
std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromLatin1(value)) : std::nullopt;
}

// The body's answer on the library while it lives, else an empty one.
template <class Answer, class Body>
Answer withLibrary(const std::weak_ptr<Library>& weak, Body&& body)
{
    // The strong reference keeps the library alive for as long as the body runs on it.
    auto library = weak.lock();
    if (!library)
        return {};
    Answer answer = body(*library);
    // The query runs on a queue the library owns; its last reference must not go there.
    library.reset();
    return answer;
}

// Fits a plain function to the query type SmartPlaylist takes; the playlist passed in is not used.
// Capturing the weak pointer means that a list which outlives the library does not keep it alive.
SmartPlaylist::SongsQuery weakQuery(std::weak_ptr<Library> weak, Query query)
{
    return [weak = std::move(weak), query](SmartPlaylist&) { return withLibrary<SongList>(weak, query); };
}

// Picks between two ways to construct a SmartPlaylist. At least one of the two queries must be
// set: songs is called without a null test when identifiers is null.
SmartPlaylistPtr makeList(SmartPlaylist::Description description, std::weak_ptr<Library> library, Query songs,
                          IdentifiersQuery identifiers)
{
    // The library is locked here only to fetch its access object. If it is already gone, the list
    // is still made, with an empty access pointer and queries that answer empty.
    const auto living = library.lock();
    const std::weak_ptr<LibraryAccess> access = living ? living->access() : nullptr;
    // Identifiers win when given, so likedSongs can pass null for songs.
    if (!identifiers)
        return std::make_shared<SmartPlaylist>(std::move(description), weakQuery(std::move(library), songs), access);
    // The second step of an identifiers list: receives the identifiers as texts and asks the
    // library for their songs. It locks the library anew, so it also answers empty if the library
    // went away after the identifiers were read.
    SmartPlaylist::Materializer materialize = [library](const std::vector<QString>& ids) {
        return withLibrary<SongList>(library, [&](Library& l) { return l.lists().songsForIdentifiers(ids); });
    };
    // Both lambdas copy the weak pointer, which is why it is not moved here as it is in the branch
    // above.
    return std::make_shared<SmartPlaylist>(
        std::move(description),
        [library, identifiers](SmartPlaylist&) { return withLibrary<PackedIdentifiers>(library, identifiers); },
        std::move(materialize), access);
}

// Makes the playlist for one row. Texts are localized at this moment, so a list already built
// keeps the language it was made in.
SmartPlaylistPtr make(const ListSpec& spec, std::weak_ptr<Library> library)
{
    SmartPlaylist::Description description;
    // "Lossy" is the same word in every language.
    description.name = spec.name.key ? spec.name.localized() : QStringLiteral("Lossy");
    description.placeholderText = spec.placeholder.localized();
    description.systemImageName = text(spec.systemImage);
    description.iconName = text(spec.icon);
    description.cellIconName = text(spec.cellIcon);
    description.largeIconName = text(spec.largeIcon);
    description.isOptional = spec.isOptional;
    // Optional and private go together: the skipped and the hidden songs are both, the other rows
    // neither.
    description.isPrivate = spec.isOptional;
    // Without a setting the key stays unset, and UtilityListOrder::keyOf falls back to the list's
    // name.
    if (spec.defaultsKey)
        description.defaultsKey = spec.defaultsKey();
    return makeList(std::move(description), std::move(library), spec.songs, spec.identifiers);
}

} // namespace

// Has no setting to switch it off, so a list is returned on each call. It goes straight to
// makeList because it needs none of the icon variants a row carries.
SmartPlaylistPtr likedSongs(std::weak_ptr<Library> library)
{
    SmartPlaylist::Description description;
    description.name = VeskKitCore::localizedString(QStringLiteral("Liked.Songs"), QStringLiteral("Library"));
    description.placeholderText =
        VeskKitCore::localizedString(QStringLiteral("Liked.Placeholder"), QStringLiteral("Library"));
    description.systemImageName = QStringLiteral("heart.fill");
    auto list = makeList(std::move(description), std::move(library), nullptr,
                         [](Library& l) { return l.lists().songIdentifiers(IdentifierList::liked); });
    // Set after construction, on the finished list; the lists made from the table get no shuffle
    // setting here.
    list->setShuffleDefaultsKey(DefaultsKey::likedShuffleDefault());
    return list;
}

// Reads the settings afresh on each call and returns new playlist objects, so a changed switch
// shows only once the lists are built again.
std::vector<SmartPlaylistPtr> utilityLists(std::weak_ptr<Library> library)
{
    std::vector<SmartPlaylistPtr> lists;
    for (const ListSpec& spec : utilitySpecs()) {
        // A row without a setting passes this test whatever the user has chosen; a row whose
        // setting is false is left out entirely.
        if (spec.defaultsKey && !VeskKitCore::Defaults::boolFor(spec.defaultsKey()))
            continue;
        lists.push_back(make(spec, library));
    }
    return lists;
}

} // namespace Tolva::ReadyMadeLists
