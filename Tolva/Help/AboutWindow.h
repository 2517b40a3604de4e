#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace Tolva {

// The About window: the program's icon, name and version, the feedback and community links, and the
// acknowledgements. 280 points wide and at least 340 high, as high as its content needs; it cannot be
// resized. Its colours are those of the black or white built-in theme by the current theme's style.
// GUI thread.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openAcknowledgements;
        std::function<bool(const QUrl&)> openOutside; // answers whether a program took it
        std::function<void(const QString&)> copy;
        std::function<void()> openWhatsNew; // none: no What's New button
    };
    explicit AboutWindow(Actions actions, QWidget* parent = nullptr);

    QPushButton* feedbackButton() const { return feedback_; }
    QPushButton* acknowledgementsButton() const { return acknowledgements_; }
    QPushButton* whatsNewButton() const { return whatsNew_; }

    static constexpr int fixedWidth = 280;
    static constexpr int leastHeight = 340;

private:
    Actions actions_;
    QPushButton* feedback_ = nullptr;
    QPushButton* acknowledgements_ = nullptr;
    QPushButton* whatsNew_ = nullptr;
};

} // namespace Tolva
