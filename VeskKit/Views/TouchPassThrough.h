#pragma once

#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>

namespace VeskKit {

// Lets the clicks that fall on no accepted child of a widget through to the widgets behind it: the
// widget's input mask follows the union of those children (visible and enabled, by default). With no
// such child the widget lets everything through.
class TouchPassThrough : public QObject {
public:
    using Accepts = std::function<bool(const QWidget* child)>;
    TouchPassThrough(QWidget* widget, Accepts accepts = {});

    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* child);

    QPointer<QWidget> widget_;
    Accepts accepts_;
    bool updating_ = false;
};

// Touches on its empty areas go to the views behind it.
class TouchTransparentView : public QWidget {
    Q_OBJECT
public:
    explicit TouchTransparentView(QWidget* parent = nullptr);
};

// A row or column (its layout decides) whose gaps let touches through.
class TouchTransparentStackView : public QWidget {
    Q_OBJECT
public:
    explicit TouchTransparentStackView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
};

// A scroll area whose empty parts let touches through.
class TouchTransparentScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit TouchTransparentScrollView(QWidget* parent = nullptr);
};

// Takes touches only on buttons; everything else passes to the views behind.
class ButtonTouchableView : public QWidget {
    Q_OBJECT
public:
    explicit ButtonTouchableView(QWidget* parent = nullptr);
};

// Qt clips children to their parent, so no child can stick out to take touches beyond the bounds:
// these are plain views kept for the screens that name them.
class ExtraTouchableView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class ExtraTouchableScrollView : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;
};

} // namespace VeskKit
