// Opened addresses and intents play what they name, in the right order or shuffled, or say nothing was found.
#include "CoreTestSupport.h"

#include "TolvaCore/Artwork/IntentArtworkProviding.h"
#include "TolvaCore/Shell/Intents/TolvaIntents.h"
#include "TolvaCore/Playback/PlayerControlling.h"

#include "VeskKitCore/Dispatch/Dispatch.h"


using namespace CoreTest;

namespace {

class RecordingPlayer final : public PlayerControlling {
public:
    QStringList calls;
    SongList songs;
    SongPtr start;
    bool shuffled = false;

    void play() override { calls << "play"; }
    void playSongs(const SongList& list, const SongPtr& startingAt, bool shuffle) override
    {
        calls << "playSongs";
        songs = list;
        start = startingAt;
        shuffled = shuffle;
    }
    // Leaves songs and shuffled as an earlier call set them, so after a shuffle of everything just
    // calls and start tell something new.
    void shufflePlayAll(const SongPtr& startWith, bool fromIntentHandler) override
    {
        // The flag becomes part of the recorded name. The tests expect the plain "shuffleAll", so
        // they also hold the handler to passing false here.
        calls << (fromIntentHandler ? "shuffleAll(intent)" : "shuffleAll");
        start = startWith;
    }
    void addToQueue(const SongList& list, bool afterCurrent) override
    {
        calls << (afterCurrent ? "addNext" : "addLater");
        songs = list;
    }
};

class CoverArt final : public IntentArtworkProviding {
public:
    std::vector<std::tuple<SongPtr, bool, bool>> asked;
    // Answers within the call itself, so tests can read the finished item as soon as the handler
    // returns. The request is recorded first, with the flags that tell an artist's or album's
    // cover from a song's.
    void artworkForIntent(const SongPtr& song, bool isArtist, bool isAlbum, Completion completion) override
    {
        asked.emplace_back(song, isArtist, isAlbum);
        completion(QByteArray("png"));
    }
};

class IntentsHandlerTest : public CoreFixture {
protected:
    // Members are initialised in the order they are declared, so recording has to stay above the
    // reference to it and above the handler that takes it.
    std::shared_ptr<RecordingPlayer> recording = std::make_shared<RecordingPlayer>();
    RecordingPlayer& player = *recording;
    std::shared_ptr<CoverArt> art = std::make_shared<CoverArt>();
    // Made before the constructor body fills the library, so the tests rely on the handler reading
    // the library when asked and not when built.
    std::shared_ptr<TolvaIntents> intents = std::make_shared<TolvaIntents>(handedLibrary(), recording, art);
    // Two songs are called "Hello", so a title alone cannot tell them apart. The album's title and
    // artist contain "&" and "/", which have to be escaped in a well-formed address.
    SongList songs{makeSong("Hello", QStringLiteral("Adele"), QStringLiteral("25"), 1),
                   makeSong("Hello", QStringLiteral("Lionel"), QStringLiteral("Can't Slow Down"), 2),
                   makeSong("Skyfall", QStringLiteral("Adele"), QStringLiteral("Single"), 1)};
    AlbumPtr album = std::make_shared<Album>(QStringLiteral("Rock & Roll"), QStringLiteral("AC/DC"),
                                             SongList{songs[0], songs[2]}, false, 2, 2015);

    IntentsHandlerTest()
    {
        library.setSongs(songs);
        library.addAlbum(album);
    }
    // Sends an intent and returns its answer after the main queue has run. It also checks that no
    // call reached the player before that turn. An intent that gets no answer reads as failure.
    PlayMediaResponseCode handle(PlayMediaIntent intent)
    {
        std::optional<PlayMediaResponseCode> response;
        const auto callsBefore = player.calls.size();
        intents->handlePlayMedia(intent, [&](PlayMediaResponseCode code) { response = code; });
        EXPECT_EQ(player.calls.size(), callsBefore) << "playback waits for the main queue";
        time.runPending();
        return response.value_or(PlayMediaResponseCode::failure);
    }

    // Gives the item an identifier and leaves its type unknown, so the handler has to learn the
    // kind of entity from the address.
    static PlayMediaIntent playing(const QString& identifier)
    {
        PlayMediaIntent intent;
        intent.mediaItems.push_back(MediaItem{identifier, {}, MediaItemType::unknown, {}, {}});
        return intent;
    }

    // Repeats one album, since the number of albums is what decides whether an artist shuffles. A
    // second call replaces the artist under the same name.
    ArtistPtr artistWithAlbums(int count)
    {
        AlbumList albums;
        for (int i = 0; i < count; ++i)
            albums.push_back(album);
        auto artist = std::make_shared<Artist>(QStringLiteral("Adele"), albums, SongList{songs[0], songs[2]});
        library.artists["Adele"] = artist;
        return artist;
    }
};

TEST_F(IntentsHandlerTest, ResumeWithoutItemsOnlyResumes)
{
    PlayMediaIntent intent;
    intent.resumePlayback = true;
    EXPECT_EQ(handle(intent), PlayMediaResponseCode::success);
    EXPECT_EQ(player.calls, QStringList{"play"});

    // With neither items nor the wish to resume there is nothing to do, which is a failure and
    // must not touch the player.
    player.calls.clear();
    EXPECT_EQ(handle(PlayMediaIntent{}), PlayMediaResponseCode::failure);
    EXPECT_TRUE(player.calls.isEmpty());
}

TEST_F(IntentsHandlerTest, ShuffleAllIgnoresTheOtherItems)
{
    PlayMediaIntent intent = playing(TolvaIntents::shuffleAllIdentifier());
    intent.mediaItems.push_back(MediaItem{QStringLiteral("tolva://album/?title=Rock%20%26%20Roll"), {}, {}, {}, {}});
    intent.resumePlayback = true; // with items, the items are played
    EXPECT_EQ(handle(intent), PlayMediaResponseCode::success);
    EXPECT_EQ(player.calls, QStringList{"shuffleAll"});
    // No song was named to lead the shuffle, so the start is null.
    EXPECT_EQ(player.start, nullptr);
}

TEST_F(IntentsHandlerTest, AnAlbumPlaysInOrderAndAnArtistOfSeveralAlbumsShuffles)
{
    // The escapes decode to "Rock & Roll" and "AC/DC", the album made by the fixture.
    EXPECT_EQ(handle(playing("tolva://album/?title=Rock%20%26%20Roll&artist=AC%2FDC")), PlayMediaResponseCode::success);
    EXPECT_EQ(player.calls, QStringList{"playSongs"});
    EXPECT_EQ(player.songs, album->songs());
    EXPECT_FALSE(player.shuffled);

    artistWithAlbums(2);
    player.calls.clear();
    EXPECT_EQ(handle(playing("tolva://artist/?name=Adele")), PlayMediaResponseCode::success);
    EXPECT_TRUE(player.shuffled);

    // With one album the artist's songs play in order, where two albums shuffled them just above.
    artistWithAlbums(1);
    handle(playing("tolva://artist/?name=Adele"));
    EXPECT_FALSE(player.shuffled);

    // An explicit wish to shuffle overrides the order that one album would otherwise get.
    PlayMediaIntent told = playing("tolva://artist/?name=Adele");
    told.playShuffled = true;
    handle(told);
    EXPECT_TRUE(player.shuffled);
}

TEST_F(IntentsHandlerTest, TheOldLooseAlbumUrlStillPlays)
{
    // Here "&" and the spaces are not escaped. Splitting the query at each "&" would cut the title
    // down to "Rock ", so the handler has to cope with the bare sign to find the album.
    EXPECT_EQ(intents->handleUrl(QUrl(QStringLiteral("tolva://album/?title=Rock & Roll&artist=AC/DC"))),
              PlayMediaResponseCode::success);
    time.runPending();
    EXPECT_EQ(player.songs, album->songs());
}

TEST_F(IntentsHandlerTest, TheHandlerReadsTheLibraryItIsHandedNotTheInstalledOne)
{
    FakeLibrary other;
    other.addAlbum(std::make_shared<Album>(QStringLiteral("Away"), QStringLiteral("Nobody"),
                                           SongList{makeSong("Elsewhere", QStringLiteral("Nobody"), QStringLiteral("Away"), 1)},
                                           false, 1, 2001));
    TolvaIntents handler(handed(other), recording, nullptr);
    const auto album = [&](const char* name) {
        return handler.entityFor(MediaSearch{QString::fromUtf8(name), MediaItemType::album, std::nullopt, std::nullopt});
    };
    EXPECT_NE(album("Away"), nullptr);
    // The fixture's library does hold an album that matches "Rock", so finding it here would mean
    // the handler had looked past the library it was given.
    EXPECT_EQ(album("Rock"), nullptr);
}

// The program's own handler of opened addresses: it reads off the main thread and answers on it.
TEST_F(IntentsHandlerTest, AnOpenedAddressPlaysWhatItNamesOrSaysItFoundNothing)
{
    struct Case {
        const char* url;
        bool played;
    };
    for (const Case& each : {Case{"tolva://album/?title=Rock%20%26%20Roll&artist=AC%2FDC", true},
                             Case{"tolva://song/?title=Skyfall&artist=Adele", true},
                             Case{"tolva://artist/?name=Nobody", false}}) {
        player.calls.clear();
        // Stays empty until the handler answers, which keeps a missing answer apart from an answer
        // of false.
        std::optional<bool> answered;
        intents->playUrl(QUrl(QString::fromLatin1(each.url)), [&](bool played) {
            EXPECT_TRUE(VeskKitCore::isMainThread());
            answered = played;
        });
        // The order matters: the background read has to finish before its answer can be waiting on
        // the main queue for runPending() to deliver.
        VeskKitCore::waitForBackgroundWork();
        time.runPending();
        ASSERT_TRUE(answered.has_value()) << each.url;
        EXPECT_EQ(*answered, each.played) << each.url;
        EXPECT_EQ(!player.calls.isEmpty(), each.played) << each.url;
    }
}

TEST_F(IntentsHandlerTest, APlaylistNameFallsBackToAGenreThatShuffles)
{
    const auto genre = std::make_shared<Playlist>(QStringLiteral("Soul"), SongList{songs[0], songs[2]});
    library.genres.push_back(genre);
    EXPECT_EQ(handle(playing("tolva://playlist/?name=Soul")), PlayMediaResponseCode::success);
    EXPECT_EQ(player.songs, genre->songs());
    EXPECT_TRUE(player.shuffled);

    // A playlist that merely contains the name wins over a genre that equals it: "Soul" now finds
    // "Soul Mix", and being a playlist it plays in order.
    const auto playlist = std::make_shared<Playlist>(QStringLiteral("Soul Mix"), SongList{songs[1], songs[0]});
    library.playlists.push_back(playlist);
    handle(playing("tolva://playlist/?name=Soul"));
    EXPECT_EQ(player.songs, playlist->songs());
    EXPECT_FALSE(player.shuffled);

    EXPECT_EQ(handle(playing("tolva://playlist/?name=Nothing")), PlayMediaResponseCode::failure);
}

TEST_F(IntentsHandlerTest, OneSongShufflesTheLibraryStartingWithIt)
{
    // The identifier is percent-encoded so that a reserved character in it cannot end the query
    // value early.
    EXPECT_EQ(handle(playing("tolva://song/?id=" + QUrl::toPercentEncoding(songs[2]->identifier()))),
              PlayMediaResponseCode::success);
    EXPECT_EQ(player.calls, QStringList{"shuffleAll"});
    EXPECT_EQ(player.start, songs[2]);
}

TEST_F(IntentsHandlerTest, SongTitleMatchesTheArtistElseAnyArtist)
{
    // Case is ignored in both title and artist. The artist picks songs[1] although songs[0] has
    // the same title and comes first; with an artist that matches nothing, the first song of that
    // title is taken.
    handle(playing("tolva://song/?title=hello&artist=LIONEL"));
    EXPECT_EQ(player.start, songs[1]);
    handle(playing("tolva://song/?title=Hello&artist=Nobody"));
    EXPECT_EQ(player.start, songs[0]);
    EXPECT_EQ(handle(playing("tolva://song/?title=Goodbye")), PlayMediaResponseCode::failure);
}

TEST_F(IntentsHandlerTest, QueueLocationsAddInsteadOfPlaying)
{
    PlayMediaIntent next = playing("tolva://album/?title=Rock%20%26%20Roll");
    next.playbackQueueLocation = PlaybackQueueLocation::next;
    handle(next);
    EXPECT_EQ(player.calls, QStringList{"addNext"});
    EXPECT_EQ(player.songs, album->songs());

    player.calls.clear();
    // The copy keeps the album item and changes just the place in the queue and the shuffling. As
    // the songs may come in another order, their number is checked and not their sequence.
    PlayMediaIntent later = next;
    later.playbackQueueLocation = PlaybackQueueLocation::later;
    later.playShuffled = true;
    handle(later);
    EXPECT_EQ(player.calls, QStringList{"addLater"});
    EXPECT_EQ(player.songs.size(), 2u);
}

// The handler holds its player weakly: one gone before the main queue's turn is not reached.
TEST_F(IntentsHandlerTest, APlayerGoneBeforeTheMainQueuesTurnIsNotReached)
{
    auto gone = std::make_shared<RecordingPlayer>();
    // Watches the player without owning it, so it can show that a waiting request does not keep
    // the player alive.
    const std::weak_ptr<RecordingPlayer> watched = gone;
    TolvaIntents handler(handedLibrary(), gone, nullptr);
    std::optional<PlayMediaResponseCode> response;
    handler.handlePlayMedia(playing("tolva://album/?title=Rock%20%26%20Roll&artist=AC%2FDC"),
                            [&](PlayMediaResponseCode code) { response = code; });
    // Has to come before runPending(), since that is when the handler would reach for its player.
    // The intent is still answered with success, because its album was found.
    gone.reset();
    EXPECT_TRUE(watched.expired());
    time.runPending();
    EXPECT_EQ(response, PlayMediaResponseCode::success);
    EXPECT_TRUE(player.calls.isEmpty()) << "only the handed player is asked";
}

TEST_F(IntentsHandlerTest, UnknownAndMissingIdentifiersFail)
{
    // The album address sits inside the query of another address. It must count from the start of
    // the identifier and not wherever it appears.
    EXPECT_EQ(handle(playing("https://example.org/?tolva://album/?title=Rock%20%26%20Roll")), PlayMediaResponseCode::failure);
    PlayMediaIntent noIdentifier;
    noIdentifier.mediaItems.push_back(MediaItem{});
    EXPECT_EQ(handle(noIdentifier), PlayMediaResponseCode::failure);
    EXPECT_TRUE(player.calls.isEmpty());
}

TEST_F(IntentsHandlerTest, SearchesFindTheirEntityByType)
{
    artistWithAlbums(1);
    // Song searches are answered from this prepared list, while the albums, artists and genres
    // below are found by part of their name, whatever its case.
    library.searchResults = {songs[1]};
    const auto genre = std::make_shared<Playlist>(QStringLiteral("Soul"), SongList{songs[0]});
    library.genres.push_back(genre);
    const auto search = [&](MediaItemType type, const QString& name) {
        return intents->entityFor(MediaSearch{name, type, std::nullopt, std::nullopt});
    };
    EXPECT_EQ(search(MediaItemType::song, "hello"), songs[1]);
    EXPECT_EQ(search(MediaItemType::album, "rock"), album);
    EXPECT_EQ(search(MediaItemType::artist, "ade"), library.artists["Adele"]);
    EXPECT_EQ(search(MediaItemType::genre, "so"), genre);
    // A search for a playlist does not fall back to a genre, unlike a playlist address, so "so"
    // finds nothing although the genre "Soul" is there.
    EXPECT_EQ(search(MediaItemType::playlist, "so"), nullptr);
    // A search of unknown type uses this prepared result. Its first member is null, so the answer
    // is the song in the list.
    library.searchResult = {nullptr, {songs[2]}};
    EXPECT_EQ(search(MediaItemType::unknown, "x"), songs[2]);
    EXPECT_EQ(intents->entityFor(MediaSearch{}), nullptr);
}

TEST_F(IntentsHandlerTest, ResolutionDescribesTheEntityWithArtwork)
{
    PlayMediaIntent intent;
    intent.mediaSearch = MediaSearch{QStringLiteral("Rock"), MediaItemType::album, {}, {}};
    std::vector<MediaItemResolution> answer;
    intents->resolveMediaItems(intent, [&](std::vector<MediaItemResolution> result) { answer = std::move(result); });
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].kind, MediaItemResolution::Kind::success);
    const MediaItem& item = *answer[0].item;
    // This is the same address that an intent to play the album carries, so a resolved item can be
    // handed back and played.
    EXPECT_EQ(item.identifier, "tolva://album/?title=Rock%20%26%20Roll&artist=AC%2FDC");
    EXPECT_EQ(item.title, "Rock & Roll");
    EXPECT_EQ(item.type, MediaItemType::album);
    EXPECT_EQ(item.artist, "AC/DC");
    EXPECT_EQ(item.artwork, QByteArray("png"));
    ASSERT_EQ(art->asked.size(), 1u);
    // The cover asked for is that of the album's first song, with the album flag set and the
    // artist flag not.
    EXPECT_EQ(art->asked[0], std::make_tuple(songs[0], false, true));

    intent.mediaSearch->mediaName = QStringLiteral("nothing like it");
    intents->resolveMediaItems(intent, [&](std::vector<MediaItemResolution> result) { answer = std::move(result); });
    EXPECT_EQ(answer, (std::vector<MediaItemResolution>{{MediaItemResolution::Kind::unsupported, std::nullopt}}));

    // Items the intent already carries come back in their order with their identifiers kept, even
    // though "a" and "b" are not addresses of anything in the library.
    PlayMediaIntent carried = playing("a");
    carried.mediaItems.push_back(MediaItem{QStringLiteral("b"), {}, {}, {}, {}});
    intents->resolveMediaItems(carried, [&](std::vector<MediaItemResolution> result) { answer = std::move(result); });
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[1].item->identifier, "b");
}

TEST_F(IntentsHandlerTest, AHandlerWithoutAnArtworkSourceDescribesItemsWithoutArtwork)
{
    std::optional<MediaItem> item;
    // The handler is a temporary that is gone after this statement, so the item has to arrive
    // during the call for the next check to pass.
    TolvaIntents(handedLibrary(), recording, nullptr).mediaItemsFor(album, [&](MediaItem made) { item = std::move(made); });
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Rock & Roll");
    EXPECT_EQ(item->artwork, std::nullopt);
    EXPECT_TRUE(art->asked.empty());
}

TEST_F(IntentsHandlerTest, ItemsOfEntitiesWithoutSongsHaveNoArtwork)
{
    // Artwork is asked for by song, so an entity without songs gives nothing to ask with. The item
    // is still made, and the artwork source is left alone.
    const auto empty = std::make_shared<Playlist>(QStringLiteral("Empty"), SongList{});
    std::optional<MediaItem> item;
    intents->mediaItemsFor(empty, [&](MediaItem made) { item = std::move(made); });
    ASSERT_TRUE(item);
    EXPECT_EQ(item->artwork, std::nullopt);
    EXPECT_EQ(item->type, MediaItemType::playlist);
    EXPECT_TRUE(art->asked.empty());

    const MediaItem all = TolvaIntents::shuffleAllMediaItem();
    // The identifier is spelled out here, while the shuffle test takes it from
    // shuffleAllIdentifier(), so a changed string fails in this test.
    EXPECT_EQ(all.identifier, "ShuffleAllIntent");
    EXPECT_EQ(all.title, "All");
    EXPECT_EQ(all.type, MediaItemType::music);
}

} // namespace
