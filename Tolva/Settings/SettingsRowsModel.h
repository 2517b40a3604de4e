#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

namespace Tolva {

// One settings screen as a list: each node of its resolved list is a section (a group's children as
// rows, a multiple-choice node's options as rows, any other node a single row) between an optional
// header (the node's title) and footer (its description). The model also does what a row's control
// does when worked, so the mouse and the keyboard share one road. Values are read from the settings
// at every draw; writes go through the typed settings accessors. GUI thread.
class SettingsRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { header, row, option, footer };
    struct Row {
        RowKind kind = RowKind::row;
        PreferenceNodePtr node; // the row's node; the section's for options, headers and footers
        int option = -1;        // option rows
        bool first = false;
        bool last = false;
    };
    enum Role { KindRole = Qt::UserRole + 1, FirstRole, LastRole, DetailRole };

    // What activating a row asks of its screen.
    enum class Outcome { nothing, changed, openGroup, openScreen, confirmDisconnect };

    explicit SettingsRowsModel(QObject* parent = nullptr);

    // The sections; `skipFirstHeader` leaves out the first section's title (the root screen shows its
    // statistics there).
    void setNodes(PreferenceTree resolved, bool skipFirstHeader = false);
    const PreferenceTree& nodes() const { return nodes_; }
    const Row& row(int index) const { return rows_.at(std::size_t(index)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Return, Space or a click on the row (not on one of its parts).
    Outcome activate(int index);
    // Left and Right: the previous or next choice of a choice, theme or colour row; a switch turns
    // off or on. False when the row has nothing to step.
    bool step(int index, int delta);
    // A click on a part of a row: a colour swatch, a theme variant or a menu entry.
    bool choose(int index, int choice);

    // The chosen colour: none when the stored index is not one of the options; the default choice
    // when neither the colour nor its index was ever stored.
    static std::optional<int> chosenColorIndex(const PreferenceNode& node);
    static constexpr int defaultColorIndex = 4;
    // What the row shows beside its title.
    static QString detailText(const PreferenceNode& node);
    // How many choices a row offers (options, swatches or variants); 0 for other rows.
    static int choiceCount(const PreferenceNode& node);
    static std::optional<int> chosenIndex(const PreferenceNode& node);

signals:
    // A setting changed by a row; the screen redraws and re-resolves.
    void settingChanged(const QString& key);

private:
    void rowChanged(int index, const QString& key);

    PreferenceTree nodes_;
    std::vector<Row> rows_;
};

} // namespace Tolva
