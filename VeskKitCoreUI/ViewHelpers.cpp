/*
 * Small helpers that test a widget for a parent, empty a layout and show styled text in a label.
 */
#include "VeskKitCoreUI/ViewHelpers.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace VeskKitCore {

bool isViewInHierarchy(const QWidget* view)
{
    return view && view->parentWidget();
}

void removeAllSubviews(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so without hiding the widget would stay on screen
            // until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void applyStyledText(QLabel* label, const StyledText& text)
{
    if (!label)
        return;
    // Set before the text, so that markup-like characters are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text.text);
    label->setFont(text.kernedFont());
    if (text.color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *text.color);
        label->setPalette(palette);
    }
}

} // namespace VeskKitCore
