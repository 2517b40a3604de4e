#pragma once

#include <QWidget>

#include <optional>
#include <vector>

namespace Tolva {

class MarqueeLabel;

// Two stacked scrolling lines in white: a title and a fainter subtitle that disappears when absent.
class TitleSubtitleView : public QWidget {
public:
    explicit TitleSubtitleView(QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    std::optional<QString> subtitle() const;
    // None hides the second line; an empty text keeps it, empty.
    void setSubtitle(const std::optional<QString>& subtitle);
    Qt::Alignment textAlignment() const { return alignment_; }
    void setTextAlignment(Qt::Alignment alignment);

    MarqueeLabel* titleLabel() const { return titleLabel_; }
    MarqueeLabel* subtitleLabel() const { return subtitleLabel_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyFonts();

    Qt::Alignment alignment_ = Qt::AlignLeft;
    MarqueeLabel* titleLabel_;
    MarqueeLabel* subtitleLabel_;
};

} // namespace Tolva
