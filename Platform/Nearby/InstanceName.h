#pragma once

#include <QString>

namespace Tolva::Nearby {

// DNS-SD instance labels hold at most 63 bytes of UTF-8.
inline constexpr int maximumInstanceNameBytes = 63;

// The longest start of the text that fits in `maximumBytes` of UTF-8 and ends on a character boundary
// (a user-perceived character: a letter with its combining marks, an emoji sequence, stays whole or goes).
QString cutToUtf8Bytes(const QString& text, int maximumBytes);

// The first `maximumCharacters` user-perceived characters of the text.
QString firstCharacters(const QString& text, int maximumCharacters);

// The name this device announces: the peer name's first 62 characters, then cut to what a DNS-SD label
// holds, so the service is never refused for its name.
QString instanceName(const QString& peerName);

} // namespace Tolva::Nearby
