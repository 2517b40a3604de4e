#pragma once

#include <QToolButton>

namespace Tolva {

// The foot of a shortened list: "Show More" with a downward chevron (the list grows in place) or
// "See All" with a rightward one (the whole list opens elsewhere). GUI thread.
class SeeMoreButton : public QToolButton {
    Q_OBJECT
public:
    enum class Style { showMore, seeAll };

    explicit SeeMoreButton(Style style = Style::showMore, QWidget* parent = nullptr);

    Style style() const { return style_; }
    // Shows the style's title and chevron.
    void setStyle(Style style);

private:
    Style style_;
};

} // namespace Tolva
