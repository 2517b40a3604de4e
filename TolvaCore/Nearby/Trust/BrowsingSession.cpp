/*
 * Holds what one device may do during a browsing session and whether that session still counts.
 * The device, level, creation time and identifier are fixed at construction and read without the
 * lock, while the grants and the valid flag share one mutex. A session starts valid with nothing
 * granted, gains operations one at a time through grant, and loses them all for good at
 * invalidation.
 */
#include "TolvaCore/Nearby/Trust/BrowsingSession.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include "TolvaCore/Nearby/Trust/RawNames.h"

namespace Tolva::Multipeer {
namespace {

constexpr RawNames<BrowsingSession::Operation, 4> operations{{
    {BrowsingSession::Operation::browse, u"browse"},
    {BrowsingSession::Operation::viewArtwork, u"viewArtwork"},
    {BrowsingSession::Operation::downloadFiles, u"downloadFiles"},
    {BrowsingSession::Operation::sync, u"sync"},
}};

} // namespace

BrowsingSession::BrowsingSession(Peer peer, SessionTrustLevel level)
    : peer_(std::move(peer)), level_(level), createdAt_(QDateTime::currentDateTimeUtc()), sessionID_(QUuid::createUuid())
{
}

QString BrowsingSession::sessionText() const
{
    return sessionID_.toString(QUuid::WithoutBraces).toUpper();
}

std::set<BrowsingSession::Operation> BrowsingSession::allowedOperations() const
{
    std::lock_guard lock(mutex_);
    return allowed_;
}

bool BrowsingSession::allows(Operation operation) const
{
    std::lock_guard lock(mutex_);
    return allowed_.contains(operation);
}

bool BrowsingSession::isValid() const
{
    std::lock_guard lock(mutex_);
    return valid_;
}

bool BrowsingSession::grant(Operation operation)
{
    // Testing the flag and inserting under one lock keeps a concurrent invalidate from running
    // between them and leaving a grant in a dead session.
    std::lock_guard lock(mutex_);
    if (!valid_) {
        qCWarning(Log::sync) << "Cannot grant permission to invalid session";
        return false;
    }
    allowed_.insert(operation);
    // sessionText reads only the constant identifier and takes no lock; calling allows or isValid
    // here would deadlock, as the mutex is not recursive.
    qCDebug(Log::sync).noquote() << "Session" << sessionText() << ": Granted" << rawValue(operation) << "permission";
    return true;
}

void BrowsingSession::invalidate()
{
    std::lock_guard lock(mutex_);
    valid_ = false;
    // allows looks at this set and not at the flag, so emptying it is what makes every later check
    // answer false.
    allowed_.clear();
    qCDebug(Log::sync).noquote() << "Session" << sessionText() << "invalidated";
}

QString rawValue(BrowsingSession::Operation operation)
{
    return rawName(operations, operation);
}

std::optional<BrowsingSession::Operation> operationFromRaw(const QString& raw)
{
    return fromRawName(operations, raw);
}

QString caseName(BrowsingSession::SessionTrustLevel level)
{
    switch (level) {
    case BrowsingSession::SessionTrustLevel::temporary:
        return QStringLiteral("temporary");
    case BrowsingSession::SessionTrustLevel::trusted:
        return QStringLiteral("trusted");
    case BrowsingSession::SessionTrustLevel::paired:
        return QStringLiteral("paired");
    }
    return {};
}

} // namespace Tolva::Multipeer
