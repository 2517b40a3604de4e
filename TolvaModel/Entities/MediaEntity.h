#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Tolva {

// Root of every library entity. Entities are shared between threads: each keeps its stored fields
// behind its own lock, and every accessor copies a field in or out under it (never calling other
// accessors while holding it). Subclasses may take any accessor over.
//
// Equality needs the same class on both sides, so that it is symmetric and hashed containers mixing
// kinds of entity stay consistent; equal entities hash alike.
class MediaEntity {
public:
    virtual ~MediaEntity() = default;
    MediaEntity(const MediaEntity&) = delete;
    MediaEntity& operator=(const MediaEntity&) = delete;

    virtual std::optional<QString> name() const;
    virtual void setName(const std::optional<QString>& name);

    // False for null. The base compares names exactly (no case or diacritic folding).
    virtual bool isEqual(const MediaEntity* other) const;
    virtual std::size_t hash() const;

    bool operator==(const MediaEntity& other) const { return isEqual(&other); }

protected:
    explicit MediaEntity(std::optional<QString> name = std::nullopt) : name_(std::move(name)) {}

    bool isSameClass(const MediaEntity* other) const;

    template <typename T>
    T readLocked(const T& field) const
    {
        std::lock_guard lock(stateMutex_);
        return field;
    }
    template <typename T, typename U>
    void writeLocked(T& field, U&& value)
    {
        std::lock_guard lock(stateMutex_);
        field = std::forward<U>(value);
    }

    // Absent and present values hash apart, an absent one as a fixed marker.
    static std::size_t hashOptional(const std::optional<QString>& text, std::size_t seed = 0);

    mutable std::mutex stateMutex_;

private:
    std::optional<QString> name_;
};

// Hash and equality of entity pointers for std::unordered_* containers (null equals only null).
struct EntityHash {
    template <typename Pointer>
    std::size_t operator()(const Pointer& entity) const
    {
        return entity ? entity->hash() : 0;
    }
};

struct EntityEqual {
    template <typename Pointer>
    bool operator()(const Pointer& a, const Pointer& b) const
    {
        if (!a || !b)
            return !a && !b;
        return a->isEqual(&*b);
    }
};

template <typename Entity>
using EntitySet = std::unordered_set<std::shared_ptr<Entity>, EntityHash, EntityEqual>;
template <typename Entity, typename Value>
using EntityMap = std::unordered_map<std::shared_ptr<Entity>, Value, EntityHash, EntityEqual>;

} // namespace Tolva
