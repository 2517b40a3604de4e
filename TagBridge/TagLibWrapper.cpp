/*
 * Reads and writes a file's tags, artwork and chapters and reads its audio facts, keeping no file
 * open between calls. Tag work through a FileRef starts in open(), which settles the genre texts,
 * and a writer ends in Id3v2Genre::save, which stores them so that they read back the same.
 * Readers merge the basic tag values with TagLib's property map into one dictionary, and writers
 * take such a dictionary apart again into setters and map. Text crosses between Qt and TagLib in
 * two small helpers, and artwork is left to EmbeddedPicture, which opens the file by itself.
 */
#include "TagBridge/TagLibWrapper.h"

#include "TagBridge/EmbeddedPicture.h"
#include "TagBridge/Id3v2Genre.h"
#include "TagBridge/LoudnessTagStyle.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QFileInfo>

#include <aifffile.h>
#include <apefile.h>
#include <chapterframe.h>
#include <fileref.h>
#include <flacfile.h>
#include <id3v2framefactory.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mp4file.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <tag.h>
#include <textidentificationframe.h>
#include <tfilestream.h>
#include <tpropertymap.h>
#include <wavfile.h>
#include <wavpackproperties.h>

#include <cstdlib>
#include <map>

namespace Tolva {

namespace {

// Settles the genre at once, while the tag is still as it was read: doing so after an edit would
// put the disk's texts back over newer ones. The returned FileRef shares the same open file, so
// nothing is reopened.
TagLib::FileRef open(const QString& path, bool readAudioProperties = false)
{
    TagLib::FileRef file(QFile::encodeName(path).constData(), readAudioProperties, TagLib::AudioProperties::Average);
    if (!file.isNull())
        Id3v2Genre::settle(file.file());
    return file;
}

// TagLib takes a plain std::string for Latin-1 unless told otherwise, which would turn "é" into
// two characters.
TagLib::String tagString(const QString& text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

std::optional<QString> text(const TagLib::String& value)
{
    return TagLibWrapper::stringFromWchar(value.toCWString());
}

void printUnopenable(const QString& path)
{
    qCWarning(Log::metadata).noquote() << QStringLiteral("Error: TagLib::FileRef.isNull: Unable to open file:") + path;
}

// Leading blanks, an optional sign and digits; 0 when there are none. Negative numbers give 0, since
// tags hold unsigned years and tracks.
unsigned int leadingNumber(const QString& value)
{
    // "2021-05-01" gives 2021, "3/12" gives 3, and both "abc" and "-5" give 0.
    const QByteArray bytes = value.toLatin1();
    const long long number = std::strtoll(bytes.constData(), nullptr, 10);
    if (number < 0)
        return 0;
    // "5000000000" is beyond 32 bits and gives 4294967295. For still longer numbers strtoll stops
    // at the limit of long long, so they end here as well.
    return number > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<unsigned int>(number);
}

std::optional<QString> codecName(TagLib::File* file)
{
    // MP3, FLAC and Opus follow from the file class alone. The MP4, WAV and AIFF names need the
    // audio properties and give none without them, so the file must have been opened with them
    // read. Classes without a branch, Ogg Vorbis for one, give "Other".
    if (dynamic_cast<TagLib::MPEG::File*>(file))
        return QStringLiteral("MP3");
    if (dynamic_cast<TagLib::FLAC::File*>(file))
        return QStringLiteral("FLAC");
    if (dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        return QStringLiteral("Opus");
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        const auto* properties = mp4->audioProperties();
        if (!properties)
            return std::nullopt;
        switch (properties->codec()) {
        case TagLib::MP4::Properties::AAC: return QStringLiteral("AAC");
        case TagLib::MP4::Properties::ALAC: return QStringLiteral("Apple Lossless");
        default: return QStringLiteral("Other");
        }
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        const auto* properties = wav->audioProperties();
        if (!properties)
            return std::nullopt;
        // 1: integer PCM, 3: IEEE float, 0xFFFE: extensible (PCM in practice).
        const int format = properties->format();
        return format == 1 || format == 3 || format == 0xFFFE ? QStringLiteral("Wave / Linear PCM") : QStringLiteral("Other");
    }
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        const auto* properties = aiff->audioProperties();
        if (!properties)
            return std::nullopt;
        // Plain AIFF holds PCM; AIFF-C names a compression, where "sowt" (byte-swapped PCM) still
        // counts as PCM and "ulaw" gives "Other".
        if (!properties->isAiffC())
            return QStringLiteral("Wave / Linear PCM");
        const TagLib::ByteVector type = properties->compressionType();
        const bool pcm = type == "NONE" || type == "sowt" || type == "twos" || type == "fl32" || type == "fl64";
        return pcm ? QStringLiteral("Wave / Linear PCM") : QStringLiteral("Other");
    }
    return QStringLiteral("Other");
}

// The base class has no bit depth, so the subclasses that have one are tried in turn. 0 stands for
// not known: MP3 and Opus end there, and so does a null pointer, which fails all the casts.
int bitsPerSample(const TagLib::AudioProperties* properties)
{
    if (auto* flac = dynamic_cast<const TagLib::FLAC::Properties*>(properties))
        return flac->bitsPerSample();
    if (auto* wav = dynamic_cast<const TagLib::RIFF::WAV::Properties*>(properties))
        return wav->bitsPerSample();
    if (auto* aiff = dynamic_cast<const TagLib::RIFF::AIFF::Properties*>(properties))
        return aiff->bitsPerSample();
    if (auto* mp4 = dynamic_cast<const TagLib::MP4::Properties*>(properties))
        return mp4->bitsPerSample();
    if (auto* wavPack = dynamic_cast<const TagLib::WavPack::Properties*>(properties))
        return wavPack->bitsPerSample();
    if (auto* ape = dynamic_cast<const TagLib::APE::Properties*>(properties))
        return ape->bitsPerSample();
    return 0;
}

// The loudness an MP4 file carries in iTunes' freeform atoms ("----:com.apple.iTunes:iTunNORM",
// "...:replaygain_track_gain", "...:replaygain_track_peak", any case), which TagLib's property map leaves
// out. They join the dictionary under upper-case names, unless the map already has them.
void addLoudnessAtoms(const TagLib::FileRef& file, QVariantMap& tags)
{
    auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file());
    if (!mp4 || !mp4->tag())
        return;
    static const QString prefix = QStringLiteral("----:com.apple.itunes:");
    static const QStringList wanted{QStringLiteral("ITUNNORM"), QStringLiteral("REPLAYGAIN_TRACK_GAIN"),
                                    QStringLiteral("REPLAYGAIN_TRACK_PEAK"), QStringLiteral("REPLAYGAIN_ALBUM_GAIN")};
    for (const auto& [atom, item] : mp4->tag()->itemMap()) {
        const QString name = QString::fromStdString(atom.to8Bit(true));
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "----:com.apple.iTunes:replaygain_track_gain" becomes "REPLAYGAIN_TRACK_GAIN". Of two
        // spellings of the same name, the first one met with a usable value wins.
        const QString key = name.mid(prefix.size()).toUpper();
        if (!wanted.contains(key) || tags.contains(key))
            continue;
        const TagLib::StringList values = item.toStringList();
        if (!values.isEmpty())
            if (const std::optional<QString> value = text(values.front()))
                tags.insert(key, *value);
    }
}

QVariantMap tagDictionary(const TagLib::FileRef& file)
{
    // Callers have checked that the file has a tag. Later steps build on earlier ones: basic
    // values first, then the property map over them, then MP4 atoms for names still free.
    const TagLib::Tag* tag = file.tag();
    auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file.file());
    // A WAV file's main tag is its ID3v2 tag; its RIFF INFO tag stands in for missing texts.
    const TagLib::Tag* info = wav ? wav->InfoTag() : nullptr;
    // An empty artist is replaced by the INFO tag's, but an empty title stays empty: the title
    // falls back just when its text cannot be converted. When neither tag gives a text the result
    // is an empty string, so the basic names are present in any case.
    const auto basic = [&](TagLib::String (TagLib::Tag::*read)() const, bool emptyFallsBack) {
        std::optional<QString> value = text((tag->*read)());
        if (info && (!value || (emptyFallsBack && value->isEmpty())))
            value = text((info->*read)());
        return value.value_or(QString());
    };
    QVariantMap tags;
    tags.insert(QStringLiteral("TITLE"), basic(&TagLib::Tag::title, false));
    tags.insert(QStringLiteral("ARTIST"), basic(&TagLib::Tag::artist, true));
    tags.insert(QStringLiteral("ALBUM"), basic(&TagLib::Tag::album, true));
    // An unset year or track is 0 in TagLib and appears as "0", not as a missing key.
    tags.insert(QStringLiteral("YEAR"), QString::number(tag->year()));
    tags.insert(QStringLiteral("COMMENT"), basic(&TagLib::Tag::comment, true));
    tags.insert(QStringLiteral("TRACK"), QString::number(tag->track()));
    tags.insert(QStringLiteral("GENRE"), basic(&TagLib::Tag::genre, true));
    const TagLib::PropertyMap properties = Id3v2Genre::properties(file.file());
    // The map has its own names for some basics, so a file can yield both TRACK "3" and
    // TRACKNUMBER "3/12". TITLE, ARTIST and the like share one name and take the map's value.
    for (const auto& [name, values] : properties) {
        const std::optional<QString> key = text(name);
        if (!key)
            continue;
        // Insert replaces, so of several values the last convertible one stays: "Rock" and "Pop"
        // under one name give "Pop".
        for (const TagLib::String& value : values) {
            if (const std::optional<QString> converted = text(value))
                tags.insert(*key, *converted);
        }
    }
    addLoudnessAtoms(file, tags);
    return tags;
}

// Sets the basic values through the tag setters (and the INFO tag of a WAV file) and the others through
// the property map, which it leaves in `properties`.
void applyDictionary(TagLib::FileRef& file, const QVariantMap& dictionary, TagLib::PropertyMap* properties)
{
    TagLib::Tag* tag = file.tag();
    auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file.file());
    TagLib::Tag* info = wav ? wav->InfoTag() : nullptr;
    // Applies a setter to the main tag and, for a WAV file, to the INFO tag as well, so the two do
    // not disagree afterwards.
    const auto both = [&](auto set) {
        set(tag);
        if (info)
            set(info);
    };
    // TagLib reads a WAV file's properties from its first non-empty tag and writes them into both, so
    // a first ID3v2 value would otherwise wipe what only the INFO tag held.
    const TagLib::PropertyMap before = wav ? Id3v2Genre::properties(file.file()) : TagLib::PropertyMap();
    std::vector<std::pair<QString, QString>> remaining;
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry) {
        // Values of other types are ignored: TRACK as the text "3" is set, as the number 3 it is
        // not.
        if (entry.value().typeId() != QMetaType::QString)
            continue;
        const QString& key = entry.key();
        const QString value = entry.value().toString();
        const TagLib::String tagValue = tagString(value);
        if (key == QLatin1String("TITLE"))
            both([&](TagLib::Tag* t) { t->setTitle(tagValue); });
        else if (key == QLatin1String("ARTIST"))
            both([&](TagLib::Tag* t) { t->setArtist(tagValue); });
        else if (key == QLatin1String("ALBUM"))
            both([&](TagLib::Tag* t) { t->setAlbum(tagValue); });
        else if (key == QLatin1String("COMMENT"))
            both([&](TagLib::Tag* t) { t->setComment(tagValue); });
        else if (key == QLatin1String("GENRE"))
            both([&](TagLib::Tag* t) { t->setGenre(tagValue); });
        else if (key == QLatin1String("YEAR"))
            both([&](TagLib::Tag* t) { t->setYear(leadingNumber(value)); });
        else if (key == QLatin1String("TRACK"))
            both([&](TagLib::Tag* t) { t->setTrack(leadingNumber(value)); });
        else
            remaining.emplace_back(key, value);
    }
    *properties = Id3v2Genre::properties(file.file());
    // Names the basic setters just changed keep their new state, even when that is "cleared".
    const auto setByBasicKey = [&dictionary](const TagLib::String& name) {
        // Pairs property names with dictionary keys, which differ for year and track. Take a WAV
        // file dated 2019 and a dictionary with YEAR "": the setter clears the year, DATE is
        // missing from the map read back, and without this check the loop below would bring 2019
        // back from `before`.
        static const std::map<TagLib::String, const char*> basicKeys{
            {"TITLE", "TITLE"}, {"ARTIST", "ARTIST"}, {"ALBUM", "ALBUM"}, {"COMMENT", "COMMENT"},
            {"GENRE", "GENRE"}, {"DATE", "YEAR"},     {"TRACKNUMBER", "TRACK"}};
        const auto found = basicKeys.find(name);
        return found != basicKeys.end() && dictionary.value(QLatin1String(found->second)).typeId() == QMetaType::QString;
    };
    // `before` is empty unless the file is a WAV. With just an INFO title on disk, setting an
    // album makes the ID3v2 tag the source of the map; the title is then missing there and is put
    // back here.
    for (const auto& [name, values] : before) {
        if (!properties->contains(name) && !setByBasicKey(name))
            properties->insert(name, values);
    }
    // Comes after the restoring loop, so a value from the dictionary wins over an old one.
    for (const auto& [key, value] : remaining)
        properties->replace(tagString(key), TagLib::StringList(tagString(value)));
    // With basic values alone the setters have done the work, and `properties` is already filled
    // for the caller's removals. A WAV file goes on, since names put back above are so far just in
    // the map.
    if (remaining.empty() && !wav)
        return;
    // The map read back holds what the setters wrote beside any older frame of the same name (an MP3's
    // TXXX "comment" beside its COMM): writing it would bring the old value back, so each basic value set
    // here is written as set.
    static const std::pair<const char*, const char*> basicTexts[] = {
        {"TITLE", "TITLE"}, {"ARTIST", "ARTIST"}, {"ALBUM", "ALBUM"}, {"COMMENT", "COMMENT"}, {"GENRE", "GENRE"}};
    // Year and track are not among these; the map keeps them as read back. An empty text drops the
    // name rather than storing an empty value.
    for (const auto& [property, key] : basicTexts) {
        const QVariant value = dictionary.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString)
            continue;
        if (value.toString().isEmpty())
            properties->erase(property);
        else
            properties->replace(property, TagLib::StringList(tagString(value.toString())));
    }
    // TagLib treats the map as the whole set of properties and removes those it lacks, so the full
    // map is passed, not just the changes.
    file.file()->setProperties(*properties);
}

} // namespace

void TagLibWrapper::start()
{
    // The factory is one object shared by the process, so this belongs before other TagLib work.
    // Without it new text frames default to Latin-1, which cannot hold most scripts.
    TagLib::ID3v2::FrameFactory::instance()->setDefaultTextEncoding(TagLib::String::UTF8);
}

std::optional<QString> TagLibWrapper::stringFromWchar(const wchar_t* wide)
{
    if (!wide)
        return std::nullopt;
    QString result;
    for (const wchar_t* at = wide; *at; ++at) {
        const auto unit = static_cast<char32_t>(*at);
        // TagLib keeps text as UTF-16 units, so characters beyond the BMP come as surrogate pairs: a
        // well-formed pair is one character, a lone surrogate is invalid.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Reading at[1] stays inside the text: at worst it is the closing zero, which is no
            // low surrogate and so gives none.
            const auto low = static_cast<char32_t>(at[1]);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // The pair D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
            const char32_t combined = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            result.append(QString::fromUcs4(&combined, 1));
            // Steps over the low half, which the loop would otherwise meet next as a lone
            // surrogate, rejecting the whole text.
            ++at;
            continue;
        }
        if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit > 0x10FFFF)
            return std::nullopt;
        result.append(QString::fromUcs4(&unit, 1));
    }
    return result;
}

std::optional<QString> TagLibWrapper::getTitle(const QString& path)
{
    const TagLib::FileRef file = open(path);
    if (file.isNull() || !file.tag())
        return std::nullopt;
    return text(file.tag()->title());
}

std::optional<QString> TagLibWrapper::getComment(const QString& path)
{
    const TagLib::FileRef file = open(path);
    if (file.isNull()) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("FileRef is nil for: ") + path;
        return std::nullopt;
    }
    if (!file.tag()) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("Tag is nil");
        return std::nullopt;
    }
    return text(file.tag()->comment());
}

std::optional<QVariantMap> TagLibWrapper::getMetadata(const QString& path)
{
    const TagLib::FileRef file = open(path);
    if (file.isNull() || !file.tag())
        return std::nullopt;
    return tagDictionary(file);
}

TagLibFileReading TagLibWrapper::read(const QString& path)
{
    // Tags and audio are filled independently, so a file without a tag still reports its audio,
    // and one that cannot be opened gives back the untouched default.
    TagLibFileReading reading;
    const TagLib::FileRef file = open(path, true);
    if (file.isNull())
        return reading;
    if (file.tag())
        reading.tags = tagDictionary(file);
    if (const TagLib::AudioProperties* properties = file.audioProperties()) {
        TagLibAudioProperties audio;
        audio.lengthInMilliseconds = properties->lengthInMilliseconds();
        audio.bitrateKbps = properties->bitrate();
        audio.sampleRate = properties->sampleRate();
        audio.channels = properties->channels();
        audio.bitsPerSample = bitsPerSample(properties);
        audio.codecName = codecName(file.file());
        reading.audio = audio;
    }
    return reading;
}

bool TagLibWrapper::setMetadata(const QString& path, const QVariantMap& dictionary)
{
    return setAndRemove(path, dictionary, {});
}

bool TagLibWrapper::setAndRemove(const QString& path, const QVariantMap& dictionary, const QStringList& removals)
{
    TagLib::FileRef file = open(path);
    if (file.isNull()) {
        printUnopenable(path);
        return false;
    }
    if (!file.tag()) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("Unable to create tag");
        return false;
    }
    // Working copies, because adapt moves loudness entries out of them. The order from here
    // matters: adapt, dictionary, removals, MP4 atoms, then the one save.
    QVariantMap styled = dictionary;
    QStringList removing = removals;
    const std::optional<LoudnessTagStyle::Mp4Atoms> atoms = LoudnessTagStyle::adapt(file.file(), styled, removing);
    TagLib::PropertyMap properties;
    applyDictionary(file, styled, &properties);
    bool removed = false;
    // Runs after the values are set, so a key in both lists ends up removed. Keys are property
    // names: the year is found as "DATE", not "YEAR".
    for (const QString& key : removing) {
        const TagLib::String name = tagString(key);
        if (properties.contains(name)) {
            properties.erase(name);
            removed = true;
        }
    }
    if (removed)
        file.file()->setProperties(properties);
    if (atoms)
        LoudnessTagStyle::applyMp4(file.file(), *atoms);
    return Id3v2Genre::save(file.file());
}

bool TagLibWrapper::removeProperties(const QString& path, const QStringList& keys)
{
    // With no keys the file is not opened, so even a missing path gives true.
    if (keys.isEmpty())
        return true;
    TagLib::FileRef file = open(path);
    if (file.isNull()) {
        printUnopenable(path);
        return false;
    }
    TagLib::PropertyMap properties = Id3v2Genre::properties(file.file());
    bool removed = false;
    for (const QString& key : keys) {
        const TagLib::String name = tagString(key);
        if (properties.contains(name)) {
            properties.erase(name);
            removed = true;
        }
    }
    if (!removed)
        return true;
    file.file()->setProperties(properties);
    return Id3v2Genre::save(file.file());
}

bool TagLibWrapper::writeComment(const QString& path, const QString& comment)
{
    TagLib::FileRef file = open(path);
    if (file.isNull()) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("Unable to write comment");
        return false;
    }
    qCDebug(Log::metadata).noquote() << QStringLiteral("Updating comment to: ") + comment;
    if (!file.tag()) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("Unable to write tag");
        return false;
    }
    file.tag()->setComment(tagString(comment));
    return Id3v2Genre::save(file.file());
}

// The artwork calls do not use open(): the format comes from the path's suffix alone, and the
// edits settle the genre on their own stream.
std::optional<QByteArray> TagLibWrapper::getArtwork(const QString& path)
{
    return EmbeddedPicture::read(path);
}

bool TagLibWrapper::setArtwork(const QByteArray& image, const QString& path)
{
    return EmbeddedPicture::add(image, path);
}

bool TagLibWrapper::clearArtwork(const QString& path)
{
    return EmbeddedPicture::clear(path);
}

std::optional<QStringList> TagLibWrapper::getChapters(const QString& path)
{
    const TagLib::FileRef file = open(path);
    if (file.isNull() || !file.tag())
        return std::nullopt;
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file());
    if (!mpeg || !mpeg->hasID3v2Tag())
        return std::nullopt;
    // An MP3 whose ID3v2 tag holds no chapters gives an empty list; none is for other formats or a
    // missing tag.
    QStringList chapters;
    for (TagLib::ID3v2::Frame* frame : mpeg->ID3v2Tag()->frameList("CHAP")) {
        auto* chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame*>(frame);
        if (!chapter)
            continue;
        // A chapter starting at 90500 ms with the title "Intro" gives "Intro@90500", the form
        // setChapters reads. One without a title frame adds nothing to the list.
        for (TagLib::ID3v2::Frame* embedded : chapter->embeddedFrameList("TIT2")) {
            if (const std::optional<QString> title = text(embedded->toString()))
                chapters.append(*title + QLatin1Char('@') + QString::number(static_cast<int>(chapter->startTime())));
        }
    }
    return chapters;
}

bool TagLibWrapper::setChapters(const QString& path, const QStringList& chapters)
{
    TagLib::FileRef file = open(path);
    if (file.isNull() || !file.tag())
        return false;
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file());
    if (!mpeg) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("TaglibWrapper.setChapters: Not a MPEG File");
        return false;
    }
    TagLib::ID3v2::Tag* tag = mpeg->ID3v2Tag(true);
    if (!tag) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("TaglibWrapper.setChapters: Unable to create ID3v2 tag");
        return false;
    }
    // The given list replaces the stored chapters, so an empty list clears them.
    tag->removeFrames("CHAP");
    int number = 0;
    for (const QString& chapter : chapters) {
        // "Intro@90500" splits into the title and the start in milliseconds. A title must not
        // contain "@", since just the first two pieces are used; an entry without one is skipped
        // and takes no number.
        const QStringList pieces = chapter.split(QLatin1Char('@'));
        if (pieces.size() < 2)
            continue;
        const unsigned int time = leadingNumber(pieces.at(1));
        auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        title->setText(tagString(pieces.at(0)));
        TagLib::ID3v2::FrameList embedded;
        embedded.append(title);
        // TagLib 1.13 crashes on an empty element identifier, so each chapter gets its own ("chp0", ...).
        const QByteArray element = "chp" + QByteArray::number(number++);
        // Start and end are the same time, as the list holds no end. The two 0xFFFFFFFF are byte
        // offsets, and in ID3v2 chapters that value tells readers to go by the times instead.
        tag->addFrame(new TagLib::ID3v2::ChapterFrame(TagLib::ByteVector(element.constData(), static_cast<unsigned>(element.size())),
                                                      time, time, 0xFFFFFFFF, 0xFFFFFFFF, embedded));
    }
    return Id3v2Genre::save(mpeg);
}

std::optional<QString> TagLibWrapper::detectFileType(const QString& path)
{
    // The suffix is taken at its word: "song.MP3" gives "mp3" even when the file does not exist.
    // Content is looked at just for names without a suffix.
    const QString extension = QFileInfo(path).suffix();
    if (!extension.isEmpty())
        return extension.toLower();
    return detectStreamType(path);
}

std::optional<QString> TagLibWrapper::detectStreamType(const QString& path)
{
    TagLib::FileStream stream(QFile::encodeName(path).constData(), true);
    if (!stream.isOpen()) {
        qCWarning(Log::metadata).noquote() << QStringLiteral("Unable to open FileStream: ") + path;
        return std::nullopt;
    }
    // The first test that accepts the stream decides. The answers are suffixes that
    // EmbeddedPicture::readFromBytes understands; Ogg formats are not tested for.
    if (TagLib::MPEG::File::isSupported(&stream))
        return QStringLiteral("mp3");
    if (TagLib::MP4::File::isSupported(&stream))
        return QStringLiteral("m4a");
    if (TagLib::RIFF::WAV::File::isSupported(&stream))
        return QStringLiteral("wav");
    if (TagLib::RIFF::AIFF::File::isSupported(&stream))
        return QStringLiteral("aif");
    if (TagLib::FLAC::File::isSupported(&stream))
        return QStringLiteral("flac");
    return std::nullopt;
}

} // namespace Tolva
