#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QListView;

namespace Tolva {

// The program's 32 icons, "AppIcon-" + style + "-" + colour: eight colours (Purple, Strawberry, Orange,
// Yellow, Green, Blue, Black, Snow), each in four styles (Wavy, Smooth, White, Dark); the first is the
// primary icon. Only the windows' icon changes: a desktop entry's icon is fixed. GUI thread.
namespace AppIcons {

const QStringList& names();
// The icon drawn at the size: a rounded square in the colour and style with the program's mark; a null
// image for a name not in the list.
QImage render(const QString& name, int size);

// Where the chosen icon lives. `set` answers whether it took; none is the primary icon.
struct Platform {
    std::function<std::optional<QString>()> current;
    std::function<bool(const std::optional<QString>& name)> set;
};
// The program's: the choice is kept in the settings and given to every window.
Platform program();
// Gives the windows the stored choice (at launch).
void applyStored();

} // namespace AppIcons

// The icon chooser: the icons four to a row, the one in use ringed in the tint. Choosing another asks the
// platform to change it; only once that took does the ring move.
// Choosing the icon in use does nothing. Click, or the arrow keys and Return. GUI thread.
class IconChooserScreen : public QWidget {
    Q_OBJECT
public:
    explicit IconChooserScreen(AppIcons::Platform platform, QWidget* parent = nullptr);

    int selectedIndex() const { return selected_; }
    QListView* grid() const { return grid_; }
    // The side of one icon's square for a view this wide with this side inset.
    static int itemSide(int width, int sideInset) { return (width - 2 * sideInset) / 4; }
    // The side inset: 20 in a regular width, 10 in a compact one.
    static int sideInset(bool regularWidth) { return regularWidth ? 20 : 10; }

    void choose(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppIcons::Platform platform_;
    QListView* grid_;
    int selected_ = 0;
};

} // namespace Tolva
