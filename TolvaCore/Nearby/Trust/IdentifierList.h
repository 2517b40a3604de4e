#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "VeskKitCore/Storage/StorageManager.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <mutex>

namespace Tolva::Multipeer {

// The devices this one has paired with, trusts or blocks, each named by its certificate fingerprint, and
// the sharing identifier each paired or trusted device announced when the user confirmed it (so that no
// other certificate can speak under that identifier). A fingerprint stands in at most one list, once.
// Any thread: one lock guards the lists; saving is the storage manager's ("IdentifierList").
class IdentifierList final : public VeskKitCore::Storable {
public:
    IdentifierList();
    ~IdentifierList() override;

    // Loads the stored lists; empty lists when there is no file, and when the file is damaged (which is
    // then moved aside). Throws StorageError when the file exists but cannot be read.
    static std::unique_ptr<IdentifierList> load();
    // Fills from the stored form; a key that does not hold a list of fingerprints gives an empty list.
    bool decode(const QByteArray& stored);

    QString storageName() const override;
    QByteArray encode() const override;

    // Both answer whether anything changed; a text that is not a fingerprint changes nothing.
    // Assigning moves the fingerprint out of whatever list held it.
    bool assign(Status status, const QString& fingerprint);
    // Drops the fingerprint from the named list alone.
    bool remove(Status status, const QString& fingerprint);
    bool clearStatuses(const QString& fingerprint);

    // Blocked first, then paired, then trusted (an old store may list one device twice).
    Status status(const QString& fingerprint) const;
    bool contains(Status status, const QString& fingerprint) const;

    // Pins an announced identifier to a certificate; a pin is never moved to another certificate.
    bool bind(const QString& uuid, const QString& fingerprint);
    QString boundFingerprint(const QString& uuid) const;

    QStringList fingerprints(Status status) const;
    VeskKitCore::StorageManager& storage() { return *storage_; }

private:
    QStringList* listFor(Status status);
    const QStringList* listFor(Status status) const;
    bool clearLocked(const QString& fingerprint);

    mutable std::mutex mutex_;
    QStringList paired_;
    QStringList trusted_;
    QStringList blocked_;
    QHash<QString, QString> bindings_; // uuid -> fingerprint
    std::unique_ptr<VeskKitCore::StorageManager> storage_; // last: goes first
};

} // namespace Tolva::Multipeer
