#pragma once

#include <QLabel>

namespace Tolva {

// A one-line label that gives up room to its neighbours: it shows as much of its text as fits and ends
// it with an ellipsis, instead of pushing the controls beside it over itself. GUI thread.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text; text() answers what shows.
    QString fullText() const { return fullText_; }
    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
};

} // namespace Tolva
