#include "Tolva/Common/SharedPreferences.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <atomic>

namespace Tolva {

// The tree, its resolver and the resolution live on the GUI thread; only `scheduled` is touched by the
// threads that write settings.
struct SharedPreferences::State {
    PreferenceTree tree;
    Resolve resolve;
    PreferenceTree all;
    std::atomic<bool> scheduled{false};

    void resolveNow()
    {
        TOLVA_ASSERT_MAIN_THREAD();
        scheduled = false;
        if (resolve)
            all = resolve(tree);
    }
};

SharedPreferences& SharedPreferences::shared()
{
    static auto* instance = new SharedPreferences;
    return *instance;
}

SharedPreferences::SharedPreferences() : state_(std::make_shared<State>())
{
    std::weak_ptr<State> weak = state_;
    // Told on the writer's thread, so that a run of writes asks for one resolution.
    QObject::connect(
        &VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &following_,
        [weak](const VeskKitCore::Defaults::Key&) {
            const auto state = weak.lock();
            // Changes that come while a resolution waits are answered by it.
            if (!state || state->scheduled.exchange(true))
                return;
            VeskKitCore::onMainQueue([weak] {
                if (const auto living = weak.lock())
                    living->resolveNow();
            });
        },
        Qt::DirectConnection);
}

SharedPreferences::~SharedPreferences() = default;

void SharedPreferences::install(BuildTree build, Resolve resolve)
{
    TOLVA_ASSERT_MAIN_THREAD();
    state_->tree = build ? build() : PreferenceTree{};
    state_->resolve = std::move(resolve);
    state_->resolveNow();
}

const PreferenceTree& SharedPreferences::all() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return state_->all;
}

const PreferenceTree& SharedPreferences::tree() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return state_->tree;
}

} // namespace Tolva
