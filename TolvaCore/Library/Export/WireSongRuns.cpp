#include "TolvaCore/Library/Export/WireSongRuns.h"

#include <algorithm>
#include <cstring>

namespace Tolva {

namespace {

// Nesting, counted in open brackets: the text's object, the list of song sections, one section, an entry.
constexpr std::size_t topLevel = 1;
constexpr std::size_t sectionLevel = 3;

struct Entry {
    qsizetype begin;
    qsizetype end;
};

bool isSpace(char byte)
{
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

// Where the string begun before `at` ends, or -1 when it does not: at the first quote not escaped, that
// is, after an even number of backslashes. Found a quote at a time, as most strings hold no backslash.
qsizetype closingQuote(const char* data, qsizetype at, qsizetype size)
{
    while (at < size) {
        const auto* quote = static_cast<const char*>(std::memchr(data + at, '"', static_cast<std::size_t>(size - at)));
        if (!quote)
            return -1;
        const qsizetype found = quote - data;
        qsizetype backslashes = 0;
        while (found - backslashes > at && data[found - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return found;
        at = found + 1;
    }
    return -1;
}

void cut(const std::vector<Entry>& entries, std::size_t section, std::size_t runSongs, std::vector<WireSongRun>& runs)
{
    if (entries.size() < 2 * runSongs)
        return;
    for (std::size_t first = 0; first < entries.size(); first += runSongs) {
        const std::size_t last = std::min(entries.size(), first + runSongs);
        const bool final = last == entries.size();
        runs.push_back({section, entries[first].begin, entries[last - 1].end, final ? entries[last - 1].end : entries[last].begin,
                        last - first});
    }
}

} // namespace

std::vector<WireSongRun> wireSongRuns(QByteArrayView text, std::size_t runSongs)
{
    static constexpr QByteArrayView songsName = "\"sortedSongs\"";
    runSongs = std::max<std::size_t>(runSongs, 1);
    std::vector<WireSongRun> runs;
    const char* data = text.data();
    const qsizetype size = text.size();
    std::size_t depth = 0;
    bool lastStringNamesSongs = false; // of the strings of the top level
    bool memberIsSongs = false;        // the top level's member being read
    bool inSongs = false;              // inside that member's list
    std::size_t section = 0;
    std::vector<Entry> entries; // of the section being read
    bool afterEntry = false;
    qsizetype entryBegin = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const char byte = data[at];
        if (byte == '"') {
            if (inSongs && depth == sectionLevel)
                return {};
            const qsizetype from = at;
            at = closingQuote(data, at + 1, size);
            if (at < 0)
                return {};
            if (depth == topLevel)
                lastStringNamesSongs = QByteArrayView(data + from, at + 1 - from) == songsName;
            continue;
        }
        if (inSongs && depth == sectionLevel) {
            // Between a section's entries: only objects, one comma between each two, and spaces.
            if (isSpace(byte))
                continue;
            if (byte == ',' && afterEntry) {
                afterEntry = false;
            } else if (byte == '{' && !afterEntry) {
                entryBegin = at;
                ++depth;
            } else if (byte == ']' && (afterEntry || entries.empty())) {
                cut(entries, section++, runSongs, runs);
                entries.clear();
                --depth;
            } else {
                return {};
            }
            continue;
        }
        switch (byte) {
        case '{':
        case '[':
            if (depth == topLevel)
                inSongs = byte == '[' && memberIsSongs;
            ++depth;
            if (inSongs && depth == sectionLevel) {
                if (byte != '[')
                    return {};
                afterEntry = false;
            }
            break;
        case '}':
        case ']':
            if (depth == 0)
                return {};
            --depth;
            if (inSongs && depth == sectionLevel) {
                if (byte != '}')
                    return {};
                entries.push_back({entryBegin, at + 1});
                afterEntry = true;
            }
            if (depth <= topLevel)
                inSongs = false;
            break;
        case ':':
            if (depth == topLevel)
                memberIsSongs = lastStringNamesSongs;
            break;
        case ',':
            if (depth == topLevel)
                memberIsSongs = false;
            break;
        default: break;
        }
    }
    return runs;
}

} // namespace Tolva
