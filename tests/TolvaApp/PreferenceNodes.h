#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"

#include <memory>

namespace PreferenceNodesTesting {

// A settings node of a kind, with its title and the key it stores under, for trees the tests send.
inline Tolva::PreferenceNodePtr node(Tolva::PreferenceNode::Kind kind, const QString& title, const QString& key)
{
    auto made = std::make_shared<Tolva::PreferenceNode>();
    made->kind = kind;
    made->title = title;
    made->key = key;
    return made;
}

} // namespace PreferenceNodesTesting
