/*
 * Turns a settings tree into the rows to show by walking it recursively: groups are copied with
 * their children resolved in turn, and conditionals give way to what their getters return. Null
 * nodes, conditionals without an answer and groups left empty drop out. The built tree is only
 * read, so it can be resolved again.
 */
#include "TolvaCore/Shell/PreferenceResolver.h"

namespace Tolva {

namespace {

using Kind = PreferenceNode::Kind;

void appendGroup(PreferenceTree& result, const PreferenceNode& group)
{
    PreferenceNodePtr copy = PreferenceResolver::resolvedGroup(group);
    if (!copy->children.empty())
        result.push_back(std::move(copy));
}

} // namespace

PreferenceTree PreferenceResolver::resolve(const PreferenceTree& nodes)
{
    PreferenceTree result;
    for (const PreferenceNodePtr& node : nodes) {
        if (!node)
            continue;
        if (node->kind == Kind::group) {
            appendGroup(result, *node);
        } else if (node->kind == Kind::conditional) {
            PreferenceNodePtr yielded = node->getter ? node->getter() : nullptr;
            // A getter answering another conditional would make the tree's shape depend on depth: drop it.
            if (!yielded || yielded->kind == Kind::conditional)
                continue;
            // A group from a getter may hold conditionals itself, so it is resolved as well.
            if (yielded->kind == Kind::group)
                appendGroup(result, *yielded);
            else
                result.push_back(std::move(yielded));
        } else {
            result.push_back(node);
        }
    }
    return result;
}

PreferenceNodePtr PreferenceResolver::resolvedGroup(const PreferenceNode& group)
{
    auto copy = std::make_shared<PreferenceNode>();
    copy->kind = Kind::group;
    copy->title = group.title;
    copy->description = group.description;
    copy->symbolName = group.symbolName;
    copy->iconColor = group.iconColor;
    // Resolving a copy again starts from the built children, so a conditional dropped last time
    // can come back.
    copy->originalChildren = group.originalChildren ? group.originalChildren : group.children;
    copy->children = resolve(*copy->originalChildren);
    return copy;
}

} // namespace Tolva
