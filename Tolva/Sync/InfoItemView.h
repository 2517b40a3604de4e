#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Tolva {

class HighlightEffectButton;

// One guidance row: an icon, a title, a paragraph, up to two buttons in a row beneath, and a divider
// line under it all. Hosts fill it in and wire the buttons. Colours come from its custom theme when
// it has one, else from the current theme. GUI thread.
class InfoItemView : public QWidget, public CustomThemable {
    Q_OBJECT
public:
    explicit InfoItemView(QWidget* parent = nullptr);

    bool hasDivider() const;
    void setHasDivider(bool hasDivider);
    bool hasButton() const;
    void setHasButton(bool hasButton);
    void setImage(const QIcon& image);
    QString title() const;
    void setTitle(const QString& title);
    QString paragraph() const;
    void setParagraph(const QString& paragraph);
    QString buttonTitle() const;
    void setButtonTitle(const QString& title);
    // A different theme re-colours the row; the same one (or none after none) changes nothing.
    void setRowTheme(const std::optional<Theme>& theme);

    HighlightEffectButton* button() const { return button_; }
    HighlightEffectButton* button2() const { return button2_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* paragraphLabel() const { return paragraphLabel_; }
    QWidget* buttonContainer() const { return buttonContainer_; }
    QWidget* divider() const { return divider_; }
    // Extra content under the paragraph (the file server's switch and address).
    QVBoxLayout* accessoryLayout() const { return accessory_; }
    // How often the colours were applied: a theme that did not change must not re-colour.
    int colourings() const { return colourings_; }

    void themeDidChange() override;
    // The label's text in that colour.
    static void colourLabel(QLabel* label, const QColor& color);

private:
    QLabel* imageView_;
    QLabel* titleLabel_;
    QLabel* paragraphLabel_;
    QVBoxLayout* accessory_;
    QWidget* buttonContainer_;
    HighlightEffectButton* button_;
    HighlightEffectButton* button2_;
    QWidget* divider_;
    QIcon image_;
    int colourings_ = 0;
};

} // namespace Tolva
