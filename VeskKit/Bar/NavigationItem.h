#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace VeskKit {

// One button of a screen's bar: a title or an icon, or a view of the screen's own.
struct BarButtonItem {
    enum class Style { plain, done };

    QString title;
    QIcon icon;
    QString accessibleName; // for an icon without title
    Style style = Style::plain;
    bool isEnabled = true;
    QPointer<QWidget> customView;
    std::function<void()> action;

    static std::shared_ptr<BarButtonItem> withTitle(QString title, std::function<void()> action, Style style = Style::plain);
    static std::shared_ptr<BarButtonItem> withIcon(QIcon icon, QString accessibleName, std::function<void()> action);
};
using BarButtonItems = std::vector<std::shared_ptr<BarButtonItem>>;

// What a screen shows in its pane's bar: its title (the screen's window title unless set) and its left
// and right buttons. Items are compared by identity.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QWidget* screen);

    QString title() const;
    void setTitle(std::optional<QString> title);
    const BarButtonItems& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(BarButtonItems items);
    const BarButtonItems& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(BarButtonItems items);

signals:
    void changed();

private:
    QPointer<QWidget> screen_;
    std::optional<QString> title_;
    BarButtonItems left_;
    BarButtonItems right_;
};

// The screen's navigation item, made on first use; it lives as long as the screen.
NavigationItem* navigationItem(QWidget* screen);

} // namespace VeskKit
