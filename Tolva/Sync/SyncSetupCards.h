#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;

namespace Tolva {

// A row of exclusive segments (a QButtonGroup of checkable buttons), one of them chosen. `changed` is
// told the segment the user picks, not one chosen by select().
class SyncSegments : public QWidget {
public:
    SyncSegments(const std::vector<QString>& titles, QWidget* parent = nullptr);

    int selected() const;
    void select(int index);
    QAbstractButton* segment(int index) const;
    std::function<void(int index)> changed;

private:
    QButtonGroup* group_;
};

// Which device syncs to which, and how: the source left, the target right, the mode in a pill.
class SyncSummaryCardView : public QFrame, public Themable {
public:
    struct State {
        QString leftSymbol;
        QString leftName;
        QString arrow;
        QString rightSymbol;
        QString rightName;
        QString modeLabel;
    };

    explicit SyncSummaryCardView(QWidget* parent = nullptr);
    void configure(const State& state);
    QLabel* leftName() const { return leftName_; }
    QLabel* arrow() const { return arrow_; }
    QLabel* rightName() const { return rightName_; }
    QLabel* modePill() const { return pill_; }
    void themeDidChange() override;

    // "A syncs to B, Mirror": the card as one line for assistive technologies.
    static QString accessibleText(const State& state);

private:
    QLabel* leftIcon_;
    QLabel* leftName_;
    QLabel* arrow_;
    QLabel* rightIcon_;
    QLabel* rightName_;
    QLabel* pill_;
};

// One sentence of what the sync will do; a warning, in the destructive colour, for a mirror.
class SyncExplainerView : public QFrame, public Themable {
public:
    explicit SyncExplainerView(QWidget* parent = nullptr);
    void present(const QString& text, bool destructive);
    QLabel* label() const { return label_; }
    QLabel* icon() const { return icon_; }
    bool isDestructive() const { return destructive_; }
    void themeDidChange() override;

private:
    QLabel* icon_;
    QLabel* label_;
    bool destructive_ = false;
};

// The screen's one button at its foot. While loading it takes no clicks and no Return.
class SyncBottomActionBar : public QWidget, public Themable {
public:
    explicit SyncBottomActionBar(QWidget* parent = nullptr);
    void configure(const QString& title, bool enabled, bool loading);
    // Return: runs onTap only while the button is enabled and not loading.
    void submitIfPossible();
    QPushButton* button() const { return button_; }
    bool isLoading() const { return loading_; }
    void themeDidChange() override;
    std::function<void()> onTap;

private:
    QPushButton* button_;
    bool loading_ = false;
};

// Cards share one look: rounded, in the theme's alternate cell colour.
void styleSyncCard(QFrame* card, const QColor& background);
// A label for text that comes from a device or a user: never read as markup.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);

} // namespace Tolva
