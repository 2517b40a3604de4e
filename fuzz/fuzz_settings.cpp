// The settings file: any bytes read without harm, and settings read from a file, written and read
// again, are the same values and the same text.
#include "fuzz/FuzzCheck.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"

using VeskKitCore::DefaultsStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<QVariantMap> values = DefaultsStore::decode(FuzzInput::bytes(data, size));
    if (!values)
        return 0;
    const QByteArray written = DefaultsStore::encode(*values);
    const std::optional<QVariantMap> reread = DefaultsStore::decode(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == *values);
    FUZZ_CHECK(DefaultsStore::encode(*reread) == written);
    return 0;
}
