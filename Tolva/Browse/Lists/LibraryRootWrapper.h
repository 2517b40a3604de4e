#pragma once

#include "Tolva/Browse/LargeTitleCollapse.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractScrollArea;
class QHBoxLayout;

namespace VeskKit {
class BarGlassEffectView;
}

namespace Tolva {

// The chrome of a library section in the compact layout: a large title above the section's list that
// gives way as the list scrolls up (to a small title on a pill), and the section's own buttons in a glass
// capsule at the title's end, floating while content lies under it. The section's own title line is
// hidden: the wrapper shows its text. GUI thread.
class LibraryRootWrapper : public QWidget {
    Q_OBJECT
public:
    // `hosted` is the section's screen; `title` its title; `buttons` go in the capsule, in order (none:
    // no capsule). The wrapper takes them all over.
    LibraryRootWrapper(QWidget* hosted, const QString& title, std::vector<QWidget*> buttons = {}, QWidget* parent = nullptr);

    QWidget* hosted() const { return hosted_; }
    QString title() const { return title_; }
    void setTitle(const QString& title);
    const LargeTitleCollapse& collapse() const { return collapse_; }
    VeskKit::BarGlassEffectView* buttonsCapsule() const { return capsule_; }
    QWidget* titleArea() const { return titleArea_; }
    // Follows this list's scrolling; the first list inside the screen unless told otherwise.
    void followScrolling(QAbstractScrollArea* area);
    void themeDidChange();

private:
    void scrolled(int value);

    QPointer<QWidget> hosted_;
    QString title_;
    QWidget* titleArea_;
    VeskKit::BarGlassEffectView* capsule_ = nullptr;
    LargeTitleCollapse collapse_;
    QMetaObject::Connection scrolling_;
};

} // namespace Tolva
