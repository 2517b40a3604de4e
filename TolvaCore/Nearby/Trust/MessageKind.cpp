/*
 * Converts message kinds to their wire names and back through one array, in which a name's
 * position is the kind's numeric value.
 */
#include "TolvaCore/Nearby/Trust/MessageKind.h"

#include <array>

namespace Tolva::Multipeer {
namespace {

// In the order of the enumeration.
constexpr std::array<const char16_t*, messageKindCount> names{
    u"browseLibraryRequest",
    u"artworkImageRequest",
    u"downloadURLRequest",
    u"downloadURL",
    u"pairRequest",
    u"pairConfirmed",
    u"unpaired",
    u"downloadRequest",
    u"requestDenied",
    u"responseEmpty",
    u"responseFailed",
    u"incomingImageData",
    u"stoppedBrowsingLibrary",
    u"fileTransferFailed",
    u"syncProfileUpdate",
    u"syncRequest",
    u"syncAccepted",
    u"syncDeclined",
    u"manifestRequest",
    u"incomingFiles",
    u"pushReady",
    u"offerFiles",
    u"pushImported",
    u"restoreRequest",
    u"restoreGranted",
    u"restoreDeclined",
    u"restoreLibraryRequest",
    u"restoreUserStateRequest",
    u"restoreUserStateDeclined",
    u"subscribeRequest",
    u"subscribeGranted",
    u"subscribeDeclined",
};

} // namespace

QString rawValue(MessageKind kind)
{
    // The value is used as an index unchecked, so it must be a declared kind. A kind counted
    // without a name would leave a null pointer at the array's end, while a surplus name does not
    // compile.
    return QString::fromUtf16(names[static_cast<std::size_t>(kind)]);
}

std::optional<MessageKind> messageKindFromRaw(QStringView raw)
{
    // The match is exact and case-sensitive; an unknown name yields nothing, which the caller has
    // to handle.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (raw == QStringView(names[i]))
            return static_cast<MessageKind>(i);
    }
    return std::nullopt;
}

} // namespace Tolva::Multipeer
