#pragma once

#include <QPointer>
#include <QWidget>

namespace VeskKit {

// A plain view that hosts one content view, filling it. The owner sets its look (background, hidden).
class ContainerView : public QWidget {
    Q_OBJECT
public:
    explicit ContainerView(QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The previous content leaves (and is deleted later); the new one fills the container.
    void setContent(QWidget* content);

private:
    QPointer<QWidget> content_;
};

// A plain view that only takes up room.
class SpacerView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace VeskKit
