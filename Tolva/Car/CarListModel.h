#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <memory>
#include <vector>

namespace Tolva::Car {

class CarListTemplate;
class CarRow;

// One list template as a flat list of entries: each section's header (when it has one) and its rows.
// A row is made only when its data is asked for; heights are answered without making rows, so a list of
// 100,000 songs lays out without making one. GUI thread.
class CarListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, HeaderRole, HeightRole };

    explicit CarListModel(QObject* parent = nullptr) : QAbstractListModel(parent) { }

    void setListTemplate(std::shared_ptr<CarListTemplate> list);
    const std::shared_ptr<CarListTemplate>& listTemplate() const { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The made row of an entry (made now); none for a header.
    CarRow* rowAt(int entry) const;
    bool isHeader(int entry) const;
    // The entry of a section's row, -1 when there is none.
    int entryOf(int section, int row) const;
    // Every entry is a plain 56-pixel row: the view may take one height for all.
    bool hasUniformRows() const { return uniform_; }
    // Tells the view that an entry it shows changed.
    void entryChanged(int entry);

private:
    struct Span {
        int first = 0; // the entry of the header, or of the first row
        bool header = false;
        int count = 0;
    };
    void rebuild();
    std::pair<int, int> locate(int entry) const; // section and row (row -1: header)

    std::shared_ptr<CarListTemplate> list_;
    std::vector<Span> spans_;
    int total_ = 0;
    bool uniform_ = true;
    QMetaObject::Connection sectionsChanged_;
};

} // namespace Tolva::Car
