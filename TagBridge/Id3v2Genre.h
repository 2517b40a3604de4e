#pragma once

#include <tpropertymap.h>
#include <tstringlist.h>

namespace TagLib {
class File;
}

// The genre of an ID3v2 tag (MP3, WAV, AIFF files) as its texts say. TagLib takes every whole number
// in a "TCON" frame for an ID3v1 genre number: "1" reads as "Classic Rock", "256" or "-1" as nothing,
// and a "(17)" reference loses its parentheses when parsed, so both forms look alike afterwards. Here
// only the reference form "(n)" (and "(RX)", "(CR)") stands for a name; any other text, numbers
// included, is the genre as written.
namespace Tolva::Id3v2Genre {

// The texts of one genre frame as written, references replaced by their names: "(17)" and
// "(17)Rock" give "Rock", "(17)Hard Rock" gives "Rock" and "Hard Rock", "((x" gives "(x", "1" gives "1".
TagLib::StringList resolve(const TagLib::StringList& written);

// How a genre text is written so that it reads back as itself: a text that would read as a reference
// ("(17)", "((x") gets an opening "(" more, which reading takes off again.
TagLib::String written(const TagLib::String& genre);

// Reads the genre frames of the file's ID3v2 tag again as written and puts their resolved texts into
// the open tag, so that reading and saving keep them. Call once, right after opening the file; files
// without an ID3v2 genre are left alone.
void settle(TagLib::File* file);

// Saves the file with its genre texts written so that they read back as they are.
bool save(TagLib::File* file);

// The file's property map with "GENRE" as the ID3v2 genre frames hold it, for a file whose properties
// come from its ID3v2 tag; TagLib's own map would name the numbers in it.
TagLib::PropertyMap properties(TagLib::File* file);

} // namespace Tolva::Id3v2Genre
