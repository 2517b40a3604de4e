#pragma once

#include "VeskKitCore/Graphics/StyledText.h"

class QLabel;
class QLayout;
class QWidget;

namespace VeskKitCore {

// True when the view has a parent view.
bool isViewInHierarchy(const QWidget* view);

// Takes every item out of the layout; the widgets among them are hidden at once and deleted later.
void removeAllSubviews(QLayout* layout);

// Shows styled text in a label: plain text, the kerned font, and the colour when it has one.
void applyStyledText(QLabel* label, const StyledText& text);

} // namespace VeskKitCore
