#include "Tolva/Window/WindowFrame.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QWidget>

namespace Tolva::WindowFrame {

namespace {

const VeskKitCore::Defaults::Key& frameKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("MainWindowFrame"));
    return key;
}

} // namespace

void restore(QWidget& window)
{
    TOLVA_ASSERT_MAIN_THREAD();
    window.resize(1100, 720);
    // Qt puts a frame that no longer fits the screens back on one of them.
    if (const auto stored = VeskKitCore::Defaults::dataFor(frameKey()))
        window.restoreGeometry(*stored);
}

void store(const QWidget& window)
{
    TOLVA_ASSERT_MAIN_THREAD();
    VeskKitCore::Defaults::setData(window.saveGeometry(), frameKey());
}

} // namespace Tolva::WindowFrame
