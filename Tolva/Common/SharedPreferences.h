#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"

#include <QObject>

#include <functional>
#include <memory>

namespace Tolva {

// The settings tree of the process, always resolved against the current settings: the settings screens
// take `all()` and say once how the tree is built and resolved. The tree is built once; a change of any
// setting, on whatever thread, resolves it again on the GUI thread, once for a run of changes posted
// before it runs, so that its readers (GUI thread) never see it replaced under them. A holder of an
// earlier `all()` keeps its own copy.
class SharedPreferences {
public:
    using BuildTree = std::function<PreferenceTree()>;
    using Resolve = std::function<PreferenceTree(const PreferenceTree& tree)>;

    // Made on first use, never released.
    static SharedPreferences& shared();

    SharedPreferences();
    ~SharedPreferences();
    SharedPreferences(const SharedPreferences&) = delete;
    SharedPreferences& operator=(const SharedPreferences&) = delete;

    // Builds the tree and resolves it now. GUI thread.
    void install(BuildTree build, Resolve resolve);
    // The latest resolution; empty until installed. GUI thread.
    const PreferenceTree& all() const;
    // The tree as built, for screens that resolve it again themselves. GUI thread.
    const PreferenceTree& tree() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    QObject following_; // the context of the settings' changes
};

} // namespace Tolva
