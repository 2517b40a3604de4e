#pragma once

#include "VeskKitCoreUI/ViewPinning.h"

#include <QPointer>
#include <QWidget>

namespace Tolva {

// Hosts one tab's screen in a page of the compact layout. A page other than the first shown may wait
// to install its screen until it is scrolled to (or the delayed installation comes); until then the
// screen exists but is not shown. GUI thread only.
class CompactTabPage : public QWidget {
    Q_OBJECT
public:
    CompactTabPage(QWidget* hosted, bool installsLazily, QWidget* parent = nullptr);

    QWidget* hosted() const { return hosted_; }
    bool isHostedViewInstalled() const { return installed_; }
    // Puts the screen in place; true when it was waiting.
    bool installHostedView();

    VeskKitCore::EdgeInsets scrollInsets() const { return scrollInsets_; }
    // True when the value changed (the screen's scroll area then keeps its offset).
    bool setScrollInsets(const VeskKitCore::EdgeInsets& insets);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyInsets();

    QPointer<QWidget> hosted_;
    bool installed_ = false;
    VeskKitCore::EdgeInsets scrollInsets_;
};

} // namespace Tolva
