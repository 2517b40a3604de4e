/*
 * Lays out a single centred label that shows the title, or the name when the title is empty.
 */
#include "Tolva/Common/PlaceholderPane.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Tolva {

PlaceholderPane::PlaceholderPane(const QString& name, const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title.isEmpty() ? name : title, this);
    // Plain text keeps a title containing markup from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace Tolva
