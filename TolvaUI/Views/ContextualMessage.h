/*
 * Declares a notice widget that an owner fills through setters, in any combination, with parts
 * left unset staying hidden. The owner supplies the dismiss action and the calls to action, and
 * these receive the notice by reference. Colours follow the current theme unless a custom one is
 * given.
 */
#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace Tolva {

class HighlightEffectButton;

// An inline notice: a rounded platter with an optional icon, a title, a body, an optional close button
// and up to two calls to action.
class ContextualMessage : public QWidget, public CustomThemable {
public:
    struct CallToAction {
        QString title;
        // May be empty; the button then shows and a click does nothing.
        std::function<void(ContextualMessage&)> action;
    };

    explicit ContextualMessage(QWidget* parent = nullptr);

    void setTitle(const std::optional<QString>& title);
    void setBody(const std::optional<QString>& body);
    // An empty name hides the icon.
    void setIcon(const QString& moduleImageName);
    void setShowsCloseButton(bool shows);
    void setPrimaryCTA(const std::optional<CallToAction>& cta);
    void setSecondaryCTA(const std::optional<CallToAction>& cta);
    void setCompact(bool compact);
    // The value comes on top of the regular bottom inset of 14.
    void setBottomMargin(double margin);
    // No value goes back to the theme's alternate cell background.
    void setPlatterBackgroundColor(const std::optional<QColor>& color);
    void setUsesWhiteCTA(bool white);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // Assigned directly by the owner and read at each use, so it can be set or replaced after
    // construction.
    std::function<void(ContextualMessage&)> dismissAction;

    void themeDidChange() override;
    // Calls the dismiss action when there is one.
    void dismiss();

    // The parts, for owners and tests.
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* bodyLabel() const { return bodyLabel_; }
    QLabel* iconView() const { return iconView_; }
    QToolButton* closeButton() const { return closeButton_; }
    HighlightEffectButton* primaryButton() const { return primaryButton_; }
    HighlightEffectButton* secondaryButton() const { return secondaryButton_; }
    // Read from the layout itself, so it reports the spacing now in force.
    int contentSpacing() const;
    int mainSpacing() const;
    QColor platterColor() const { return platter_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateContent();
    void updateCornerRadius();
    void applyFonts();

    std::optional<QString> title_;
    std::optional<QString> body_;
    QString icon_;
    bool showsCloseButton_ = true;
    std::optional<CallToAction> primary_;
    std::optional<CallToAction> secondary_;
    bool compact_ = false;
    std::optional<QColor> platterBackground_;
    bool usesWhiteCTA_ = false;
    // Has no initial value here because the constructor picks it by device, 16 or 20.
    double cornerRadius_;
    // Worked out by themeDidChange() and read when painting.
    QColor platter_;

    // Set once in the constructor and owned through Qt's parent and layout tree, so nothing here
    // deletes them.
    QBoxLayout* mainStack_;
    QBoxLayout* contentStack_;
    QBoxLayout* buttonRow_;
    QWidget* leftSpacer_;
    QWidget* rightSpacer_;
    QLabel* iconView_;
    QLabel* titleLabel_;
    QLabel* bodyLabel_;
    QToolButton* closeButton_;
    HighlightEffectButton* primaryButton_;
    HighlightEffectButton* secondaryButton_;
};

} // namespace Tolva
