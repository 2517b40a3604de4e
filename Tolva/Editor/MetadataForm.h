#pragma once

#include "TolvaCore/Metadata/MetadataFields.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QWidget>

#include <map>

class QVBoxLayout;

namespace Tolva {

class MetadataEditor;
class MetadataRow;

// The editable rows for the editor's songs, in form order, each starting from the songs' shown value.
// Several songs get no title and no lyrics row. Rebuilt after each save that succeeded, so the rows
// start from the values the songs now hold. Main thread only.
class MetadataForm : public QWidget {
    Q_OBJECT
public:
    MetadataForm(MetadataEditor& editor, QWidget* parent = nullptr);

    void reload();
    MetadataRow* row(Metadata::Key key) const;

private:
    MetadataRow* makeRow(Metadata::Key key);

    MetadataEditor& editor_;
    QVBoxLayout* rowsLayout_;
    std::map<Metadata::Key, MetadataRow*> rows_;
};

} // namespace Tolva
