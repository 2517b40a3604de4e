#pragma once

#include "VeskKitCoreUI/ViewPinning.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace VeskKit {

// A row of child screens in one horizontal scroll area: one page per width (single column, snapping to
// pages), or 375-point columns 20 apart scrolled freely. It keeps the current page, scrolls to a page on
// request and gives the children's scroll areas its top and bottom insets. GUI thread only.
class PagedContainerViewController : public QWidget {
    Q_OBJECT
public:
    explicit PagedContainerViewController(QWidget* parent = nullptr);

    const std::vector<QWidget*>& controllers() const { return controllers_; }
    // Replaces the children; those not kept are deleted.
    void setControllers(const std::vector<QWidget*>& controllers);
    std::vector<QString> titles() const;

    bool insetsScrollInsetsWithSafeArea() const { return insetsScrollInsetsWithSafeArea_; }
    void setInsetsScrollInsetsWithSafeArea(bool insets) { insetsScrollInsetsWithSafeArea_ = insets; }
    bool preservesContentInsets() const { return preservesContentInsets_; }
    void setPreservesContentInsets(bool preserves) { preservesContentInsets_ = preserves; }
    VeskKitCore::EdgeInsets scrollInsets() const { return scrollInsets_; }
    void setScrollInsets(const VeskKitCore::EdgeInsets& insets);
    bool isSingleColumn() const { return isSingleColumn_; }
    void setSingleColumn(bool single);
    bool isScrollEnabled() const { return isScrollEnabled_; }
    void setScrollEnabled(bool enabled) { isScrollEnabled_ = enabled; }
    bool allowsScrollsToTop() const { return allowsScrollsToTop_; }
    void setAllowsScrollsToTop(bool allows) { allowsScrollsToTop_ = allows; }
    int initialPageIndex() const { return initialPageIndex_; }
    void setInitialPageIndex(int index) { initialPageIndex_ = std::max(0, index); }

    int currentPageIndex() const { return currentPageIndex_; }
    void setCurrentPageIndex(int index);
    QWidget* currentController() const;
    void scrollToPage(int index, bool animated);
    void updateLayout();
    double horizontalOffset() const;
    QScrollArea* containerScrollView() const { return scrollArea_; }
    QWidget* containerStackView() const { return row_; }

signals:
    void didScroll(double progress);
    void didChangePage(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installControllers();
    // Whether the widget, or what holds it inside its page, scrolls sideways by itself.
    bool scrollsSideways(QWidget* widget) const;
    void followViewport();
    void layoutRow();
    void applyScrollInsets(bool resetsOffset);
    void setHorizontalOffset(double x);
    void scrollingEnded();

    QScrollArea* scrollArea_ = nullptr;
    QWidget* row_ = nullptr;
    std::vector<QWidget*> controllers_;
    bool insetsScrollInsetsWithSafeArea_ = true;
    bool preservesContentInsets_ = false;
    VeskKitCore::EdgeInsets scrollInsets_;
    bool isSingleColumn_ = true;
    bool isScrollEnabled_ = true;
    bool allowsScrollsToTop_ = true;
    int initialPageIndex_ = 0;
    int currentPageIndex_ = 0;
    bool settingOffset_ = false;
    QTimer settleTimer_;
};

} // namespace VeskKit
