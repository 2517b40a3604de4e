#pragma once

#include <QString>
#include <QWidget>

namespace Tolva {

// Stands in for a page no part of the program provides; shows its title.
class PlaceholderPane : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPane(const QString& name, const QString& title = {}, QWidget* parent = nullptr);
};

} // namespace Tolva
