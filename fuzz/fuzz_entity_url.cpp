// "tolva://" entity URLs: a parsed URL written again parses to the same target, and an entity's own
// URL parses back to its names.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Foundation/EntityUrl.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

using namespace Tolva;

namespace {

// Puts each input through two kinds of round trip. First the text is read as a URL, and a target
// that parses is rebuilt by written(), parsed again and compared. Then the same text serves as a
// name: an album, an artist and a playlist are made from it, and the URL forEntity() gives for
// each must parse to that name. utf8Expressible() guards both, so text that UTF-8 cannot carry
// never reaches the comparisons.
QString written(const EntityUrl::Target& target)
{
    using Kind = EntityUrl::Target::Kind;
    QString prefix;
    switch (target.kind) {
    case Kind::album: prefix = EntityUrl::albumPrefix; break;
    case Kind::artist: prefix = EntityUrl::artistPrefix; break;
    case Kind::playlist: prefix = EntityUrl::playlistPrefix; break;
    case Kind::songById: prefix = EntityUrl::songByIdPrefix; break;
    case Kind::songByTitle: prefix = EntityUrl::songByTitlePrefix; break;
    }
    QString url = prefix + EntityUrl::encodeComponent(target.text);
    if (target.artist)
        url += EntityUrl::artistSeparator + EntityUrl::encodeComponent(*target.artist);
    return url;
}

// URLs carry UTF-8, which has no form for a lone surrogate.
bool utf8Expressible(const QString& text)
{
    return QString::fromUtf8(text.toUtf8()) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = FuzzInput::text(data, size);
    if (const auto target = EntityUrl::parse(text)) {
        // Only an album or a song by title may carry an artist; for the three kinds here it must
        // be absent, as written() would append one whatever the kind.
        const bool singleName = target->kind == EntityUrl::Target::Kind::artist ||
                                target->kind == EntityUrl::Target::Kind::playlist ||
                                target->kind == EntityUrl::Target::Kind::songById;
        FUZZ_CHECK(!singleName || !target->artist);
        if (utf8Expressible(target->text) && utf8Expressible(target->artist.value_or(QString()))) {
            const QString url = written(*target);
            const auto reread = EntityUrl::parse(url);
            // Both sides are optionals, so a URL that fails to parse is caught here, before the
            // next line dereferences reread.
            FUZZ_CHECK(reread == target);
            FUZZ_CHECK(written(*reread) == url);
        }
    }

    if (!utf8Expressible(text))
        return 0;
    FUZZ_CHECK(EntityUrl::decodeComponent(EntityUrl::encodeComponent(text)) == text);
    // "Night\nBand" gives the album "Night" and second "Band"; without a newline second is absent,
    // and with a trailing one it is present but empty.
    const qsizetype split = text.indexOf(u'\n');
    const QString first = split < 0 ? text : text.left(split);
    const std::optional<QString> second = split < 0 ? std::nullopt : std::optional<QString>(text.mid(split + 1));
    const Album album(first, second, {}, false, 0, std::nullopt);
    // An album without a second name is expected to parse with an empty artist, not an absent one,
    // unlike the artist and playlist below.
    FUZZ_CHECK(EntityUrl::parse(EntityUrl::forEntity(album)) ==
               (EntityUrl::Target{EntityUrl::Target::Kind::album, first, second.value_or(QString())}));
    const Artist artist(text, {}, {});
    FUZZ_CHECK(EntityUrl::parse(EntityUrl::forEntity(artist)) ==
               (EntityUrl::Target{EntityUrl::Target::Kind::artist, text, std::nullopt}));
    const Playlist playlist(text, {});
    FUZZ_CHECK(EntityUrl::parse(EntityUrl::forEntity(playlist)) ==
               (EntityUrl::Target{EntityUrl::Target::Kind::playlist, text, std::nullopt}));
    return 0;
}
