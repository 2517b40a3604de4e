#pragma once

// Expressions shared by the list indexes and the list statements: SQLite uses an expression or partial
// index only for a statement that repeats its expression word for word.

// 1 for a lossless format ("flac", "aif", or one containing "lossless", "wav", "pcm" or "aiff"; ASCII
// case folded), else 0; a song without format is lossy.
#define TOLVA_LOSSLESS_FLAG                                                                                            \
    "(LOWER(COALESCE(format, '')) = 'flac'"                                                                            \
    " OR INSTR(LOWER(COALESCE(format, '')), 'lossless') > 0"                                                           \
    " OR INSTR(LOWER(COALESCE(format, '')), 'wav') > 0"                                                                \
    " OR INSTR(LOWER(COALESCE(format, '')), 'pcm') > 0"                                                                \
    " OR INSTR(LOWER(COALESCE(format, '')), 'aiff') > 0"                                                               \
    " OR LOWER(COALESCE(format, '')) = 'aif')"

// The key two songs share when they are duplicates of each other, as three index columns.
#define TOLVA_DUPLICATE_KEY                                                                                            \
    "unicode_lower(COALESCE(title, '')), unicode_lower(COALESCE(album_artist_name, '')), "                          \
    "unicode_lower(COALESCE(album_title, ''))"

// A song lacking its title, album title or album artist (absent or blank).
#define TOLVA_MISSING_IDENTITY                                                                                         \
    "((title IS NULL OR TRIM(title) = '') OR (album_title IS NULL OR TRIM(album_title) = '')"                         \
    " OR (album_artist_name IS NULL OR TRIM(album_artist_name) = ''))"

// A title equal to the parameter under NOCASE. The lossless flag is always 0 or 1: naming both values
// finds the title in the lossless list's index, which holds it under NOCASE after the flag, so the
// title needs no index of its own.
#define TOLVA_TITLE_EQUALS_NOCASE TOLVA_LOSSLESS_FLAG " IN (0, 1) AND title = ? COLLATE NOCASE"
