#include "TagBridge/Id3v2Genre.h"

#include <aifffile.h>
#include <id3v1genres.h>
#include <id3v1tag.h>
#include <id3v2framefactory.h>
#include <id3v2header.h>
#include <id3v2synchdata.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>
#include <unknownframe.h>
#include <wavfile.h>

#include <algorithm>
#include <optional>

namespace Tolva::Id3v2Genre {

namespace {

template <typename>
struct FirstParameter;
template <typename Class, typename Result, typename Parameter>
struct FirstParameter<Result (Class::*)(Parameter) const> {
    using type = Parameter;
};

// TagLib 1.13 lets only its own classes name a frame's header type: it is taken from the signature of
// the factory's hook instead.
struct FrameHeaderType : TagLib::ID3v2::FrameFactory {
    using Pointer = FirstParameter<decltype(&FrameHeaderType::updateFrame)>::type;
};

// Leaves every frame unparsed, so a genre frame keeps its texts as written (TagLib's own factory
// rewrites them as it parses).
class UnparsedFrames : public TagLib::ID3v2::FrameFactory {
public:
    UnparsedFrames() = default;
    ~UnparsedFrames() override = default;

protected:
    bool updateFrame(FrameHeaderType::Pointer header) const override
    {
        // Older tags' frames still get their current names ("TCO" becomes "TCON").
        FrameFactory::updateFrame(header);
        return false;
    }
};

// The file's ID3v2 tag as it is now (also one made since the file was opened), or none.
TagLib::ID3v2::Tag* currentTag(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->ID3v2Tag(false);
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->ID3v2Tag();
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->tag();
    return nullptr;
}

// Where the data of the first "ID3 " chunk of a RIFF or AIFF file starts, or -1.
long chunkTagOffset(TagLib::File* file, bool bigEndian)
{
    const long length = file->length();
    long offset = 12;
    while (offset + 8 <= length) {
        file->seek(offset);
        const TagLib::ByteVector header = file->readBlock(8);
        if (header.size() != 8)
            return -1;
        const TagLib::ByteVector name = header.mid(0, 4);
        if (name == "ID3 " || name == "id3 ")
            return offset + 8;
        const long next = offset + 8 + static_cast<long>(header.toUInt(4U, bigEndian));
        if (next > length)
            return -1;
        offset = next;
        // Chunks of odd size may be followed by a pad byte.
        if ((offset & 1) != 0) {
            file->seek(offset);
            if (file->readBlock(1) == TagLib::ByteVector(1, '\0'))
                ++offset;
        }
    }
    return -1;
}

// Where the ID3v2 tag the file was read with starts, or -1 when it has none on disk.
long tagOffset(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return mpeg->hasID3v2Tag() ? mpeg->find(TagLib::ID3v2::Header::fileIdentifier()) : -1;
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->hasID3v2Tag() ? chunkTagOffset(file, false) : -1;
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->hasID3v2Tag() ? chunkTagOffset(file, true) : -1;
    return -1;
}

// The non-empty texts of the tag's genre frames.
TagLib::StringList genreTexts(const TagLib::ID3v2::Tag* tag)
{
    TagLib::StringList genres;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("TCON")) {
        if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame))
            for (const TagLib::String& genre : text->fieldList())
                if (!genre.isEmpty())
                    genres.append(genre);
    }
    return genres;
}

// The texts of an unparsed text frame's field data, split as TagLib splits them.
TagLib::StringList writtenTexts(const TagLib::ByteVector& fields)
{
    if (fields.size() >= (1U << 28))
        return {};
    const TagLib::ByteVector frame =
        TagLib::ByteVector("TCON") + TagLib::ID3v2::SynchData::fromUInt(fields.size()) + TagLib::ByteVector(2, '\0') + fields;
    return TagLib::ID3v2::TextIdentificationFrame(frame).fieldList();
}

// The name an ID3v1 reference ("17", "RX", "CR") stands for; none when the code is no reference.
std::optional<TagLib::String> referenceName(const TagLib::String& code)
{
    if (code == "RX")
        return TagLib::String("Remix");
    if (code == "CR")
        return TagLib::String("Cover");
    if (code.isEmpty() || code.size() > 3)
        return std::nullopt;
    int number = 0;
    for (const wchar_t digit : code) {
        if (digit < L'0' || digit > L'9')
            return std::nullopt;
        number = number * 10 + static_cast<int>(digit - L'0');
    }
    const TagLib::String name = TagLib::ID3v1::genre(number);
    return name.isEmpty() ? std::nullopt : std::optional<TagLib::String>(name);
}

} // namespace

TagLib::StringList resolve(const TagLib::StringList& written)
{
    TagLib::StringList genres;
    for (TagLib::String text : written) {
        std::optional<TagLib::String> lastName;
        while (text.startsWith("(") && !text.startsWith("((")) {
            const int close = text.find(")", 1);
            if (close < 0)
                break;
            const std::optional<TagLib::String> name = referenceName(text.substr(1, close - 1));
            if (!name)
                break;
            genres.append(*name);
            lastName = name;
            text = text.substr(close + 1);
        }
        // "((" starts a text that begins with a parenthesis.
        if (text.startsWith("(("))
            text = text.substr(1);
        // A reference's own name written after it ("(17)Rock") is the same genre once.
        if (!text.isEmpty() && text != lastName)
            genres.append(text);
    }
    return genres;
}

TagLib::String written(const TagLib::String& genre)
{
    const TagLib::StringList alone(genre);
    return genre.startsWith("(") && resolve(alone) != alone ? "(" + genre : genre;
}

void settle(TagLib::File* file)
{
    TagLib::ID3v2::Tag* tag = currentTag(file);
    if (!tag)
        return;
    const TagLib::ID3v2::FrameList parsed = tag->frameList("TCON");
    if (parsed.isEmpty())
        return;
    const long offset = tagOffset(file);
    if (offset < 0)
        return;
    const UnparsedFrames factory;
    const TagLib::ID3v2::Tag raw(file, offset, &factory);
    const TagLib::ID3v2::FrameList written = raw.frameList("TCON");
    const unsigned int count = std::min(parsed.size(), written.size());
    for (unsigned int index = 0; index < count; ++index) {
        auto* target = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(parsed[index]);
        const auto* source = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(written[index]);
        // An encrypted frame stays unparsed in the open tag too, and is skipped here.
        if (!target || !source)
            continue;
        target->setText(resolve(writtenTexts(source->data())));
    }
}

bool save(TagLib::File* file)
{
    TagLib::ID3v2::Tag* tag = currentTag(file);
    if (!tag)
        return file->save();
    for (TagLib::ID3v2::Frame* frame : tag->frameList("TCON")) {
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            TagLib::StringList texts;
            for (const TagLib::String& genre : text->fieldList())
                texts.append(written(genre));
            text->setText(texts);
        }
    }
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file);
    if (!mpeg)
        return file->save();
    // TagLib's save would fill each tag's empty values from the other tag, and takes an ID3v2 genre that
    // is a number it has no name for ("255") for an empty one, putting the ID3v1 genre over it: the
    // filling is done here, the genre put back after it.
    const TagLib::StringList genres = genreTexts(tag);
    TagLib::Tag::duplicate(mpeg->ID3v1Tag(true), tag, false);
    TagLib::Tag::duplicate(tag, mpeg->ID3v1Tag(true), false);
    if (!genres.isEmpty() && genreTexts(tag) != genres) {
        tag->removeFrames("TCON");
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TCON", TagLib::String::UTF8);
        frame->setText(genres);
        tag->addFrame(frame);
    }
    return mpeg->save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

TagLib::PropertyMap properties(TagLib::File* file)
{
    TagLib::PropertyMap map = file->properties();
    const TagLib::ID3v2::Tag* tag = currentTag(file);
    // The map comes from the first tag that is not empty, which an ID3v2 tag with a genre is.
    if (!tag || tag->isEmpty())
        return map;
    if (tag->frameList("TCON").isEmpty())
        return map;
    const TagLib::StringList genres = genreTexts(tag);
    if (genres.isEmpty())
        map.erase("GENRE");
    else
        map.replace("GENRE", genres);
    return map;
}

} // namespace Tolva::Id3v2Genre
