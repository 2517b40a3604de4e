/*
 * Declares the bar of a pane together with its two building blocks, a button type and a title
 * widget that paints itself. The bar follows one NavigationItem at a time through a guarded
 * pointer and a stored signal connection, so the item stays outside its ownership. Some setters
 * only store a value and have a separate method that puts it on screen, such as
 * setContainerBackgroundColor() and applyContainerBackgroundColor(); callers have to make both
 * calls. Buttons and glass containers are also tracked in lists of guarded pointers, whose entries
 * can turn null.
 */
#pragma once

#include "VeskKit/Bar/NavigationItem.h"
#include "VeskKit/Views/BarGlassEffectView.h"
#include "VeskKit/Views/HoverableButton.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// Named here without its header because the bar holds just a pointer to it.
class QHBoxLayout;

namespace VeskKit {

// Adds no behaviour to HoverableButton. Q_OBJECT gives it a meta-object of its own, so
// qobject_cast, findChildren and style sheets can tell the bar's buttons from other hoverable
// ones.
class PaneNavigationBarButton : public HoverableButton {
    Q_OBJECT
public:
    using HoverableButton::HoverableButton;
};

// The title of the bar: painted with its own opacity, vertical slide and scale, so fading and
// shrinking never relayout the bar.
class BarTitleLabel : public QWidget {
    Q_OBJECT
public:
    explicit BarTitleLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor textColor() const { return color_; }
    void setTextColor(const QColor& color);
    double opacity() const { return opacity_; }
    double translationY() const { return translationY_; }
    double scale() const { return scale_; }
    void setOpacity(double opacity);
    void setTranslationY(double translation);
    void setScale(double scale);
    // The text's width at the current font.
    double naturalWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Empty until someone assigns it. Calling an empty std::function throws
    // std::bad_function_call, so test it before calling.
    std::function<void()> tapped;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    QColor color_;
    // These three defaults leave the text as it is: fully opaque, not shifted and at its natural
    // size.
    double opacity_ = 1.0;
    double translationY_ = 0.0;
    double scale_ = 1.0;
};

// The bar at the top of a pane: back (or close) button, the screen's left items, the title and its
// right items, each group in a glass capsule.
class PaneNavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit PaneNavigationBar(QWidget* parent = nullptr);

    // Desktop metrics.
    static double normalTitleFontSize(); // 15
    static QSize buttonSize();           // 36 × 32
    static double containerSide();       // 32

    NavigationItem* item() const { return item_; }
    void setItem(NavigationItem* item);
    void reloadItems();

    // The widget getters from here to titleLabel() return plain pointers. Unlike the entries of
    // buttons(), they do not turn null when the widget is destroyed.
    PaneNavigationBarButton* backButton() const { return backButton_; }
    BarGlassEffectView* backButtonContainer() const { return backButtonContainer_; }
    BarGlassEffectView* rightStackContainer() const { return rightStackContainer_; }
    BarGlassEffectView* leftItemsContainer() const { return leftItemsContainer_; }
    QWidget* leftStack() const { return leftStack_; }
    QWidget* rightStack() const { return rightStack_; }
    BarTitleLabel* titleLabel() const { return titleLabel_; }
    // An entry turns null once its button is destroyed but keeps its place in the vector, so check
    // each one before use and do not take size() as the number of live buttons.
    const std::vector<QPointer<PaneNavigationBarButton>>& buttons() const { return buttons_; }
    const std::vector<QPointer<BarGlassEffectView>>& effectContainers() const { return effectContainers_; }
    bool isRightContainerFixedWidth() const { return rightFixedWidth_; }

    bool showsBackButton() const { return showsBackButton_; }
    void setShowsBackButton(bool shows);
    bool backActsAsClose() const { return backActsAsClose_; }
    // Stores the flag and nothing more: the symbol is neither chosen nor redrawn here.
    // updateBackButtonImage() is the separate call for the image.
    void setBackActsAsClose(bool close) { backActsAsClose_ = close; }
    void updateBackButtonImage();
    QString backButtonSymbol() const { return backSymbol_; }
    bool isBackMuted() const { return isBackMuted_; }
    void setBackMuted(bool muted);

    // nullopt means that no colour has been set, which is a different state from holding an
    // invalid QColor. Passing nullopt to the setter is how to ask for that state again.
    std::optional<QColor> titleTextColor() const { return titleTextColor_; }
    void setTitleTextColor(std::optional<QColor> color);
    void applyTint();
    QColor resolvedTint() const;

    // Returns a copy of the callable, which may be empty; replacing the action later does not
    // change a copy already taken.
    std::function<void()> titleTapAction() const { return titleTapAction_; }
    void setTitleTapAction(std::function<void()> action);

    QColor containerBackgroundColor() const { return containerBackgroundColor_; }
    // Does not repaint. The containers are the business of applyContainerBackgroundColor().
    void setContainerBackgroundColor(const QColor& color) { containerBackgroundColor_ = color; }
    void applyContainerBackgroundColor();

    bool isTitleHidden() const { return isTitleHidden_; }
    void setTitleHidden(bool hidden, bool animated, bool force);

    bool usesInlineLargeTitle() const { return usesInlineLargeTitle_; }
    // Changes the flag alone, without touching the font or scale of a title already shown.
    void setUsesInlineLargeTitle(bool uses) { usesInlineLargeTitle_ = uses; }
    QFont inlineLargeTitleFont() const { return inlineLargeTitleFont_; }
    void setInlineLargeTitleFont(const QFont& font);
    double inlineLargeTitleLeadingInset() const { return inlineLargeTitleLeadingInset_; }
    void setInlineLargeTitleLeadingInset(double inset);
    double currentTitleScale() const { return currentTitleScale_; }
    void resetTitleFont();
    void updateInlineTitleScale(double scrollOffset);

    PaneNavigationBarButton* makeButton(const QString& title, const QIcon& icon, BarButtonItem::Style style);
    BarGlassEffectView* makeEffectContainer(QWidget* content);

private:
    QWidget* viewFor(const std::shared_ptr<BarButtonItem>& item);
    void replaceArrangedSubviews(const std::vector<QWidget*>& views, QWidget* stack);

    QHBoxLayout* stackLayout_ = nullptr;
    QWidget* leftStack_ = nullptr;
    PaneNavigationBarButton* backButton_ = nullptr;
    BarGlassEffectView* backButtonContainer_ = nullptr;
    BarGlassEffectView* leftItemsContainer_ = nullptr;
    BarTitleLabel* titleLabel_ = nullptr;
    QWidget* rightStack_ = nullptr;
    BarGlassEffectView* rightStackContainer_ = nullptr;
    bool rightFixedWidth_ = false;

    // Not owned: it turns null by itself if the item is deleted elsewhere, so check it before use.
    QPointer<NavigationItem> item_;
    // Kept so that this one connection can be dropped when the bar turns to another item, without
    // disturbing others the item may have.
    QMetaObject::Connection itemConnection_;
    std::optional<QColor> titleTextColor_;
    std::function<void()> titleTapAction_;
    bool showsBackButton_ = false;
    bool backActsAsClose_ = false;
    // A name that symbolIcon() knows. A name it does not know would give an empty icon, leaving
    // the button without a picture.
    QString backSymbol_ = QStringLiteral("chevron.backward");
    bool isBackMuted_ = false;
    QColor containerBackgroundColor_ = Qt::white;
    bool isTitleHidden_ = false;
    bool usesInlineLargeTitle_ = false;
    QFont inlineLargeTitleFont_;
    double inlineLargeTitleLeadingInset_ = 15.0;
    // A factor, not a point size: 1.0 is the title unscaled.
    double currentTitleScale_ = 1.0;
    BarButtonItems previousLeftBarButtonItems_;
    std::vector<QPointer<PaneNavigationBarButton>> buttons_;
    std::vector<QPointer<BarGlassEffectView>> effectContainers_;
};

} // namespace VeskKit
