// Device addresses as users type them, with or without a port, read right or refused.
#include "Platform/Nearby/PeerAddress.h"

#include <gtest/gtest.h>

using Tolva::Nearby::PeerAddress;
using Tolva::Nearby::parsePeerAddress;

namespace {

// Runs typed addresses through parsePeerAddress with a default port of 7700 and compares host and
// port, or the refusal, with a table.
TEST(PeerAddressTest, AddressesUsersType)
{
    struct Case {
        const char* text;
        std::optional<PeerAddress> expected;
    };
    // Spaces around the address are dropped, and brackets are removed from the host. "::1" is read
    // whole as an IPv6 address, whereas "1:2:3" is neither that nor a host with a port. Ports run
    // from 1 to 65535 in digits alone, so "+80" is refused.
    const Case cases[] = {
        {"192.168.1.20", PeerAddress{QStringLiteral("192.168.1.20"), 7700}},
        {" 192.168.1.20:4000 ", PeerAddress{QStringLiteral("192.168.1.20"), 4000}},
        {"kitchen.local", PeerAddress{QStringLiteral("kitchen.local"), 7700}},
        {"kitchen.local:65535", PeerAddress{QStringLiteral("kitchen.local"), 65535}},
        {"[fe80::1]:9000", PeerAddress{QStringLiteral("fe80::1"), 9000}},
        {"[::1]", PeerAddress{QStringLiteral("::1"), 7700}},
        {"::1", PeerAddress{QStringLiteral("::1"), 7700}},
        {"", std::nullopt},
        {":4000", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:+80", std::nullopt},
        {"host:80x", std::nullopt},
        {"[fe80::1", std::nullopt},
        {"[fe80::1]x", std::nullopt},
        {"[1.2.3.4]:80", std::nullopt},
        {"bad host", std::nullopt},
        {"-leading.dash", std::nullopt},
        {"a/b:80", std::nullopt},
        {"1:2:3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePeerAddress(QString::fromUtf8(c.text), 7700), c.expected) << c.text;
    // The same kind of host is accepted with a usable default, so the refusal here comes from the
    // default port of 0.
    EXPECT_FALSE(parsePeerAddress(QStringLiteral("host"), 0));
}

} // namespace
