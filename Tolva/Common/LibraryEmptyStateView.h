#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Tolva {

// What a library list shows instead of an empty table: an icon, a title, a paragraph and one button
// that adds music.
class LibraryEmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit LibraryEmptyStateView(std::function<void()> addMusic, QWidget* parent = nullptr);

    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* paragraphLabel() const { return paragraph_; }
    QPushButton* button() const { return button_; }
    void applyTheme();

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* paragraph_;
    QPushButton* button_;
};

} // namespace Tolva
