#pragma once

#include "Tolva/Browse/TypeAhead.h"

#include <QListView>

#include <functional>

namespace Tolva {

// A list or grid where typing the start of a name moves to the first row whose sort text begins with
// it; without a sort text a row's shown title is used.
class TypeAheadListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

    std::function<QString(int row)> sortText;
    void keyboardSearch(const QString& search) override;

private:
    TypeAhead typeAhead_;
};

} // namespace Tolva
