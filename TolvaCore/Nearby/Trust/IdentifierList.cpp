/*
 * Keeps the standing of devices by certificate fingerprint in three lists, plus a map that pins
 * announced identifiers to fingerprints. Each change checks its input, edits the lists under the
 * mutex, releases it and then tells the storage manager that a save is due; a refused or empty
 * change returns false and asks for no save. Stored data comes back through decode, which checks
 * every entry again before it is accepted.
 */
#include "TolvaCore/Nearby/Trust/IdentifierList.h"

#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace Tolva::Multipeer {
namespace {

const QString pairedKey = QStringLiteral("pairedFingerprints");
const QString trustedKey = QStringLiteral("trustedFingerprints");
const QString blockedKey = QStringLiteral("blockedFingerprints");
const QString bindingsKey = QStringLiteral("identifierBindings");

// Reads a list as a whole or not at all: one item that is not a fingerprint empties the result,
// while repeats are folded into the first. With valid fingerprints A and B, [A, B, A] gives [A,
// B], and [A, 7] gives an empty list.
QStringList fingerprintsIn(const QJsonValue& value)
{
    if (!value.isArray())
        return {};
    QStringList result;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString() || !Nearby::isFingerprint(item.toString()))
            return {};
        if (!result.contains(item.toString()))
            result.append(item.toString());
    }
    return result;
}

// QUuid also reads the braced form of 38 characters; the length test leaves only the plain
// hyphenated one of 36. Unreadable text comes back as a null UUID and fails the first test.
bool isIdentifier(const QString& uuid)
{
    return !QUuid::fromString(uuid).isNull() && uuid.size() == 36;
}

} // namespace

// storage_ is declared last, so the lock and the lists already exist when the manager receives
// this object.
IdentifierList::IdentifierList() : storage_(std::make_unique<VeskKitCore::StorageManager>(*this)) {}

IdentifierList::~IdentifierList() = default;

std::unique_ptr<IdentifierList> IdentifierList::load()
{
    auto list = std::make_unique<IdentifierList>();
    // When decode refuses the bytes it has not touched a member yet, so the list returned below is
    // still empty.
    VeskKitCore::StorageManager::load(list->storageName(), [&list](const QByteArray& bytes) { return list->decode(bytes); });
    return list;
}

bool IdentifierList::decode(const QByteArray& stored)
{
    const QJsonDocument document = QJsonDocument::fromJson(stored);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonObject bindings = object.value(bindingsKey).toObject();
    // Parsing is done before the lock is taken, and all four members are then replaced under it,
    // so no reader sees old and new lists mixed.
    std::lock_guard lock(mutex_);
    paired_ = fingerprintsIn(object.value(pairedKey));
    trusted_ = fingerprintsIn(object.value(trustedKey));
    blocked_ = fingerprintsIn(object.value(blockedKey));
    bindings_.clear();
    for (auto it = bindings.begin(); it != bindings.end(); ++it) {
        // Unlike the lists, a bad binding is skipped on its own and the others are kept.
        if (isIdentifier(it.key()) && Nearby::isFingerprint(it.value().toString()))
            bindings_.insert(it.key(), it.value().toString());
    }
    return true;
}

QString IdentifierList::storageName() const
{
    return QStringLiteral("IdentifierList");
}

QByteArray IdentifierList::encode() const
{
    // The lock is held across all four members, so the saved form is one consistent state.
    std::lock_guard lock(mutex_);
    QJsonObject bindings;
    for (auto it = bindings_.cbegin(); it != bindings_.cend(); ++it)
        bindings.insert(it.key(), it.value());
    const QJsonObject object{{pairedKey, QJsonArray::fromStringList(paired_)},
                             {trustedKey, QJsonArray::fromStringList(trusted_)},
                             {blockedKey, QJsonArray::fromStringList(blocked_)},
                             {bindingsKey, bindings}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QStringList* IdentifierList::listFor(Status status)
{
    // The const overload makes the choice; casting its result back is valid because this object is
    // not const here.
    return const_cast<QStringList*>(std::as_const(*this).listFor(status));
}

// The caller holds the mutex, and must keep it while using the pointer. Status::none has no list
// and gives null.
const QStringList* IdentifierList::listFor(Status status) const
{
    switch (status) {
    case Status::paired:
        return &paired_;
    case Status::trusted:
        return &trusted_;
    case Status::blocked:
        return &blocked_;
    case Status::none:
        break;
    }
    return nullptr;
}

// The caller holds the mutex. The counts are added rather than joined with ||, which would stop at
// the first list that held the fingerprint and leave it in the others.
bool IdentifierList::clearLocked(const QString& fingerprint)
{
    return (paired_.removeAll(fingerprint) + trusted_.removeAll(fingerprint) + blocked_.removeAll(fingerprint)) > 0;
}

bool IdentifierList::assign(Status status, const QString& fingerprint)
{
    if (!Nearby::isFingerprint(fingerprint))
        return false;
    {
        std::lock_guard lock(mutex_);
        QStringList* list = listFor(status);
        if (!list)
            return false;
        // Comes after the null check, so assigning Status::none is refused without erasing the
        // current standing. Blocking a paired device takes it out of paired_ and puts it in
        // blocked_ under the same lock, so no reader finds it in neither.
        clearLocked(fingerprint);
        list->append(fingerprint);
    }
    // Called after the lock is released, because encode takes the same mutex and a save begun from
    // here would otherwise deadlock.
    storage_->setNeedsSave();
    return true;
}

bool IdentifierList::remove(Status status, const QString& fingerprint)
{
    if (!Nearby::isFingerprint(fingerprint))
        return false;
    {
        std::lock_guard lock(mutex_);
        QStringList* list = listFor(status);
        if (!list || list->removeAll(fingerprint) == 0)
            return false;
    }
    storage_->setNeedsSave();
    return true;
}

bool IdentifierList::clearStatuses(const QString& fingerprint)
{
    if (!Nearby::isFingerprint(fingerprint))
        return false;
    {
        std::lock_guard lock(mutex_);
        if (!clearLocked(fingerprint))
            return false;
    }
    storage_->setNeedsSave();
    return true;
}

Status IdentifierList::status(const QString& fingerprint) const
{
    std::lock_guard lock(mutex_);
    // decode removes repeats within a list but not across lists, so the order decides for a device
    // stored twice: one both blocked and paired reads as blocked. None is not in the loop, so
    // listFor never gives null here.
    for (const Status status : {Status::blocked, Status::paired, Status::trusted}) {
        if (listFor(status)->contains(fingerprint))
            return status;
    }
    return Status::none;
}

bool IdentifierList::contains(Status status, const QString& fingerprint) const
{
    std::lock_guard lock(mutex_);
    const QStringList* list = listFor(status);
    return list && list->contains(fingerprint);
}

// An identifier already pinned is refused even with the same fingerprint, so false does not by
// itself mean a conflict; boundFingerprint tells which one holds it. Removing a standing leaves
// the pin in place.
bool IdentifierList::bind(const QString& uuid, const QString& fingerprint)
{
    if (!isIdentifier(uuid) || !Nearby::isFingerprint(fingerprint))
        return false;
    {
        std::lock_guard lock(mutex_);
        const auto it = bindings_.constFind(uuid);
        if (it != bindings_.cend())
            return false;
        bindings_.insert(uuid, fingerprint);
    }
    storage_->setNeedsSave();
    return true;
}

QString IdentifierList::boundFingerprint(const QString& uuid) const
{
    std::lock_guard lock(mutex_);
    // An identifier without a pin gives an empty string.
    return bindings_.value(uuid);
}

QStringList IdentifierList::fingerprints(Status status) const
{
    std::lock_guard lock(mutex_);
    const QStringList* list = listFor(status);
    return list ? *list : QStringList{};
}

} // namespace Tolva::Multipeer
