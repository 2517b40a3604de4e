/*
 * Implements the locked name and the default equality and hash, both built on name().
 */
#include "TolvaModel/Entities/MediaEntity.h"

#include <QHashFunctions>

#include <typeinfo>

namespace Tolva {

std::optional<QString> MediaEntity::name() const
{
    return readLocked(name_);
}

void MediaEntity::setName(const std::optional<QString>& name)
{
    writeLocked(name_, name);
}

bool MediaEntity::isEqual(const MediaEntity* other) const
{
    return isSameClass(other) && name() == other->name();
}

std::size_t MediaEntity::hash() const
{
    return hashOptional(name());
}

bool MediaEntity::isSameClass(const MediaEntity* other) const
{
    // Null is tested first because typeid on a dereferenced null polymorphic pointer throws.
    return other != nullptr && typeid(*other) == typeid(*this);
}

std::size_t MediaEntity::hashOptional(const std::optional<QString>& text, std::size_t seed)
{
    // The 1 or 0 marker gives a present empty string different hash input from an absent one.
    return text ? qHashMulti(seed, 1, *text) : qHashMulti(seed, 0);
}

} // namespace Tolva
