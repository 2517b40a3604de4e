/*
 * Builds binary property lists in the keyed-archive layout: one flat table of objects that point
 * at each other by index (a UID). A node is appended to the table and the caller gets back a small
 * UID node, which it puts into the parent it is building, so children land in the table before the
 * object that holds them. Class descriptions are shared by name, and strings too when asked for.
 * When the tree is done, the table and a reference to its root are wrapped in the archive's outer
 * dictionary and turned into bytes.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <plist/plist.h>

#include <cstdlib>
#include <map>

namespace TestSupport {

// Writes keyed archives the way the old program did, with libplist.
class ArchiveBuilder {
public:
    // "$null" takes index 0, so UID 0 stands for nil and the first object added gets index 1.
    ArchiveBuilder() : objects_(plist_new_array()) { plist_array_append_item(objects_, plist_new_string("$null")); }
    ~ArchiveBuilder() { plist_free(objects_); }

    // Takes the node over: it is freed with the table, so the caller must neither free it nor put
    // it in another container.
    uint64_t add(plist_t node)
    {
        plist_array_append_item(objects_, node);
        return plist_array_get_size(objects_) - 1;
    }
    // One description per class name, but a new UID node on every call, because a plist node can
    // hang under only one parent.
    plist_t classRef(const QString& name)
    {
        const auto found = classes_.find(name);
        if (found != classes_.end())
            return plist_new_uid(found->second);
        plist_t description = plist_new_dict();
        plist_dict_set_item(description, "$classname", plist_new_string(name.toUtf8().constData()));
        const uint64_t index = add(description);
        classes_[name] = index;
        return plist_new_uid(index);
    }
    // A JSON value as archived objects: objects of the given class (or dictionaries), arrays, strings;
    // numbers and booleans inline.
    plist_t value(const QJsonValue& json)
    {
        if (json.isDouble())
            return plist_new_real(json.toDouble());
        if (json.isBool())
            return plist_new_bool(json.toBool());
        if (json.isNull() || json.isUndefined())
            return plist_new_uid(0);
        if (json.isString()) {
            // Unshared, each occurrence gets a slot of its own, even for equal texts.
            if (!shareStrings)
                return plist_new_uid(add(plist_new_string(json.toString().toUtf8().constData())));
            const auto found = strings_.find(json.toString());
            if (found != strings_.end())
                return plist_new_uid(found->second);
            const uint64_t index = add(plist_new_string(json.toString().toUtf8().constData()));
            strings_[json.toString()] = index;
            return plist_new_uid(index);
        }
        if (json.isArray()) {
            // The items are archived before the array itself. In a new builder ["a","b"] puts "a"
            // at 1, "b" at 2, the NSArray description at 3 and the array at 4.
            plist_t items = plist_new_array();
            for (const QJsonValue& each : json.toArray())
                plist_array_append_item(items, value(each));
            plist_t array = plist_new_dict();
            plist_dict_set_item(array, "NS.objects", items);
            plist_dict_set_item(array, "$class", classRef(QStringLiteral("NSArray")));
            return plist_new_uid(add(array));
        }
        // Taking "$class" out of this copy keeps it from being written again as an ordinary field
        // below.
        QJsonObject object = json.toObject();
        const QString className = object.take(QStringLiteral("$class")).toString();
        plist_t dict = plist_new_dict();
        if (className.isEmpty()) {
            // Keys and values are matched by position, so both arrays must grow together.
            plist_t keys = plist_new_array();
            plist_t values = plist_new_array();
            for (auto it = object.begin(); it != object.end(); ++it) {
                plist_array_append_item(keys, value(it.key()));
                plist_array_append_item(values, value(it.value()));
            }
            plist_dict_set_item(dict, "NS.keys", keys);
            plist_dict_set_item(dict, "NS.objects", values);
            plist_dict_set_item(dict, "$class", classRef(QStringLiteral("NSDictionary")));
        } else {
            for (auto it = object.begin(); it != object.end(); ++it)
                plist_dict_set_item(dict, it.key().toUtf8().constData(), value(it.value()));
            plist_dict_set_item(dict, "$class", classRef(className));
        }
        return plist_new_uid(add(dict));
    }
    plist_t date(double secondsSince2001)
    {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "NS.time", plist_new_real(secondsSince2001));
        plist_dict_set_item(dict, "$class", classRef(QStringLiteral("NSDate")));
        return plist_new_uid(add(dict));
    }
    // Still owned by the builder; a caller must not free it.
    plist_t objects() const { return objects_; }

    // Equal texts archived once and referred to wherever they recur, as an archiver that shares them
    // does: the most a sound archive decodes to for its size.
    bool shareStrings = false;

    // Takes over rootReference, which is freed with the archive.
    QByteArray finish(plist_t rootReference)
    {
        plist_t archive = plist_new_dict();
        plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_dict_set_item(archive, "$version", plist_new_uint(100000));
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "root", rootReference);
        plist_dict_set_item(archive, "$top", top);
        // A copy, because freeing the archive frees what it holds, while the destructor still
        // frees the builder's own table.
        plist_dict_set_item(archive, "$objects", plist_copy(objects_));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(archive, &bytes, &length);
        QByteArray result(bytes, static_cast<qsizetype>(length));
        std::free(bytes);
        plist_free(archive);
        return result;
    }

private:
    plist_t objects_;
    std::map<QString, uint64_t> classes_;
    std::map<QString, uint64_t> strings_;
};

// A library archive of a few hundred bytes whose references multiply: `levels` arrays, each holding the
// one below `fan` times, over one short string, so that it decodes to about fan^levels values.
inline QByteArray multiplyingLibraryArchive(int levels, int fan)
{
    ArchiveBuilder builder;
    plist_t below = builder.value(QStringLiteral("leaf"));
    for (int level = 0; level < levels; ++level) {
        plist_t array = plist_new_dict();
        plist_t items = plist_new_array();
        // Makes fan - 1 copies; the original goes in last, so no node is left to free. Each level
        // adds one array to the table but multiplies the decoded values: 3 levels with a fan of 10
        // reach the leaf 1000 times.
        for (int copy = 1; copy < fan; ++copy)
            plist_array_append_item(items, plist_copy(below));
        plist_array_append_item(items, below);
        plist_dict_set_item(array, "NS.objects", items);
        plist_dict_set_item(array, "$class", builder.classRef(QStringLiteral("NSArray")));
        below = plist_new_uid(builder.add(array));
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "allSongs", below);
    plist_dict_set_item(root, "$class", builder.classRef(QStringLiteral("Tolva.Library")));
    return builder.finish(plist_new_uid(builder.add(root)));
}

} // namespace TestSupport
