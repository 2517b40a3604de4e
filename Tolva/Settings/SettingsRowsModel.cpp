/*
 * Flattens a resolved preference tree into list rows and does what a row asks when it is worked.
 * setNodes builds the rows; data then looks settings up in Defaults on request, so no copy here
 * can go stale. activate, step and choose write to Defaults first and then signal: dataChanged
 * redraws the row, settingChanged tells the screen which key moved. activate passes choices on to
 * step, and step ends in choose. Row numbers hold only until the next setNodes.
 */
#include "Tolva/Settings/SettingsRowsModel.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {

using VeskKitCore::Defaults;
using Kind = PreferenceNode::Kind;

Defaults::Key keyOf(const QString& raw)
{
    return Defaults::Key(raw);
}

// A title of nothing but spaces counts as none, so it gets no header.
bool hasTitle(const PreferenceNode& node)
{
    return !node.title.trimmed().isEmpty();
}

} // namespace

SettingsRowsModel::SettingsRowsModel(QObject* parent) : QAbstractListModel(parent) {}

// Rebuilds all rows inside one model reset, so views drop their old indexes. The node pointers are
// followed without a null test and must be set.
void SettingsRowsModel::setNodes(PreferenceTree resolved, bool skipFirstHeader)
{
    TOLVA_ASSERT_MAIN_THREAD();
    beginResetModel();
    nodes_ = std::move(resolved);
    rows_.clear();
    for (std::size_t section = 0; section < nodes_.size(); ++section) {
        const PreferenceNodePtr& node = nodes_[section];
        // Kinds other than these two become a single row that shows the title itself, so a header
        // would say it twice.
        if (hasTitle(*node) && !(skipFirstHeader && section == 0) && (node->kind == Kind::group || node->kind == Kind::multipleChoice))
            rows_.push_back({RowKind::header, node});
        // Taken after the header, so the card's ends fall on real rows. A group with a title,
        // three children and a description gives header 0, rows 1 to 3 and footer 4; row 1 is
        // first and row 3 last.
        const std::size_t start = rows_.size();
        if (node->kind == Kind::group) {
            for (const PreferenceNodePtr& child : node->children) {
                // The two buttons of a pair are two rows, so that each is reached by the keyboard.
                if (child->kind == Kind::actionPair)
                    for (const PreferenceNodePtr& button : child->children)
                        rows_.push_back({RowKind::row, button});
                else
                    rows_.push_back({RowKind::row, child});
            }
        } else if (node->kind == Kind::multipleChoice) {
            for (int option = 0; option < node->optionLabels.size(); ++option)
                rows_.push_back({RowKind::option, node, option});
        } else {
            rows_.push_back({RowKind::row, node});
        }
        // An empty group adds no rows; without this test, back() would mark its header or the
        // section before it.
        if (rows_.size() > start) {
            rows_[start].first = true;
            rows_.back().last = true;
        }
        if (node->description && !node->description->trimmed().isEmpty())
            rows_.push_back({RowKind::footer, node});
    }
    endResetModel();
}

int SettingsRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: Qt asks for the children of a valid index too, and there are none.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SettingsRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& shown = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (shown.kind == RowKind::footer)
            return shown.node->description.value_or(QString());
        if (shown.kind == RowKind::option)
            return shown.node->optionLabels.value(shown.option);
        return shown.node->title;
    case DetailRole:
    case Qt::AccessibleDescriptionRole:
        // An option, header or footer carries its section's node, whose detail would repeat the
        // chosen label beside each of them.
        return shown.kind == RowKind::row ? detailText(*shown.node) : QString();
    case Qt::CheckStateRole:
        // A stored number outside the options matches no row, so no checkmark is shown.
        if (shown.kind == RowKind::option)
            return Defaults::integerFor(keyOf(shown.node->key)) == shown.option ? Qt::Checked : Qt::Unchecked;
        if (shown.kind == RowKind::row && shown.node->kind == Kind::boolean)
            return Defaults::boolFor(keyOf(shown.node->key)) ? Qt::Checked : Qt::Unchecked;
        return {};
    case KindRole:
        return int(shown.kind);
    case FirstRole:
        return shown.first;
    case LastRole:
        return shown.last;
    default:
        return {};
    }
}

Qt::ItemFlags SettingsRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    const Row& shown = row(index.row());
    // Without flags, headers and footers can be neither selected nor worked.
    if (shown.kind == RowKind::header || shown.kind == RowKind::footer)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The parameter hides the method index(), hence this->. Callers hold references into rows_ across
// both signals, so a listener must leave setNodes to a later turn.
void SettingsRowsModel::rowChanged(int index, const QString& key)
{
    emit dataChanged(this->index(index), this->index(index));
    emit settingChanged(key);
}

SettingsRowsModel::Outcome SettingsRowsModel::activate(int index)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= rowCount())
        return Outcome::nothing;
    // A copy, not a reference: the node's own action may run below, and a reference would dangle
    // if rows_ were rebuilt meanwhile.
    const Row shown = row(index);
    const PreferenceNode& node = *shown.node;
    if (shown.kind == RowKind::option)
        return choose(index, shown.option) ? Outcome::changed : Outcome::nothing;
    if (shown.kind != RowKind::row)
        return Outcome::nothing;
    switch (node.kind) {
    case Kind::boolean:
        Defaults::setBool(!Defaults::boolFor(keyOf(node.key)), keyOf(node.key));
        rowChanged(index, node.key);
        return Outcome::changed;
    // Goes one choice forward and wraps after the last. A multipleChoice node arrives here only as
    // a group's child; as a section of its own it has option rows.
    case Kind::themeStyle:
    case Kind::multipleChoice:
    case Kind::colorOption:
        return step(index, 1) ? Outcome::changed : Outcome::nothing;
    case Kind::action:
        // A disabled button does nothing.
        if (node.enabled && node.action)
            node.action();
        // Reported as nothing because the model itself wrote no setting.
        return Outcome::nothing;
    case Kind::naming:
        if (node.action)
            node.action();
        return Outcome::nothing;
    // A live connection is left untouched until the screen has confirmed; otherwise manage runs at
    // once. No key is written here, so only dataChanged is sent.
    case Kind::connection:
        if (node.status && node.status())
            return Outcome::confirmDisconnect;
        if (node.manage)
            node.manage();
        emit dataChanged(this->index(index), this->index(index));
        return Outcome::changed;
    // Only a group inside another group is a row; a top-level one was spread out by setNodes.
    case Kind::group:
        return Outcome::openGroup;
    case Kind::screen:
        return Outcome::openScreen;
    default:
        return Outcome::nothing;
    }
}

// For a switch, the sign of delta names the state, not a toggle: positive is on, anything else
// off. If it is already there, nothing is written or signalled.
bool SettingsRowsModel::step(int index, int delta)
{
    if (index < 0 || index >= rowCount() || row(index).kind != RowKind::row)
        return false;
    const PreferenceNode& node = *row(index).node;
    if (node.kind == Kind::boolean) {
        const bool on = delta > 0;
        if (Defaults::boolFor(keyOf(node.key)) == on)
            return false;
        Defaults::setBool(on, keyOf(node.key));
        rowChanged(index, node.key);
        return true;
    }
    // Zero stands for kinds without choices as well as for an empty list, and it must not reach
    // the remainder below.
    const int count = choiceCount(node);
    if (count == 0)
        return false;
    // Stepping from no valid choice starts at the first.
    const std::optional<int> current = chosenIndex(node);
    // C++ remainders keep the sign, so count is added before the second one. With 4 choices, going
    // left from 0 gives -1, then 3, the last choice.
    const int next = current ? ((*current + delta) % count + count) % count : 0;
    return choose(index, next);
}

bool SettingsRowsModel::choose(int index, int choice)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= rowCount())
        return false;
    const Row& shown = row(index);
    const PreferenceNode& node = *shown.node;
    if (shown.kind == RowKind::option || node.kind == Kind::multipleChoice || node.kind == Kind::themeStyle) {
        // Checked before the write, so an index without a label is never stored from here.
        if (choice < 0 || choice >= node.optionLabels.size())
            return false;
        Defaults::setInteger(choice, keyOf(node.key));
        if (shown.kind == RowKind::option) {
            // The whole section shows the new checkmark.
            int first = index;
            while (first > 0 && row(first - 1).kind == RowKind::option && row(first - 1).node == shown.node)
                --first;
            // With options in rows 5 to 7 and a click on 7, the loop walks back to 5 and rows 5 to
            // 7 are redrawn, which also clears the old checkmark. The loop compares nodes as well
            // as kinds because two untitled sections can touch.
            emit dataChanged(this->index(first), this->index(first + int(node.optionLabels.size()) - 1));
            emit settingChanged(node.key);
        } else {
            rowChanged(index, node.key);
        }
        return true;
    }
    // The colour goes under key, its index under optionKey. chosenColorIndex reads the index, so a
    // colour written alone would leave the old swatch marked. The signal names key only and
    // follows both writes.
    if (node.kind == Kind::colorOption) {
        if (choice < 0 || choice >= int(node.colorOptions.size()))
            return false;
        // The colour and its index are written together.
        Defaults::setColor(node.colorOptions[std::size_t(choice)].color, keyOf(node.key));
        Defaults::setInteger(choice, keyOf(node.optionKey));
        rowChanged(index, node.key);
        return true;
    }
    // The choice number is not looked at: the node's action is the only entry.
    if (node.kind == Kind::syncedPeer) {
        if (node.action)
            node.action();
        return true;
    }
    return false;
}

// The default applies only while both keys are unset, and only if the list reaches it: with five
// colours index 4 is the last one, with four the result is none.
std::optional<int> SettingsRowsModel::chosenColorIndex(const PreferenceNode& node)
{
    const int count = int(node.colorOptions.size());
    if (!Defaults::hasValue(keyOf(node.key)) && !Defaults::hasValue(keyOf(node.optionKey)))
        return defaultColorIndex < count ? std::optional<int>(defaultColorIndex) : std::nullopt;
    const qint64 stored = Defaults::integerFor(keyOf(node.optionKey));
    // Compared as 64 bits before narrowing, so a huge stored number cannot wrap round into a valid
    // index.
    if (stored < 0 || stored >= count)
        return std::nullopt;
    return int(stored);
}

// Kinds without choices have a count of 0, so any stored number is out of range and the result is
// none.
std::optional<int> SettingsRowsModel::chosenIndex(const PreferenceNode& node)
{
    if (node.kind == Kind::colorOption)
        return chosenColorIndex(node);
    const qint64 stored = Defaults::integerFor(keyOf(node.key));
    if (stored < 0 || stored >= choiceCount(node))
        return std::nullopt;
    return int(stored);
}

int SettingsRowsModel::choiceCount(const PreferenceNode& node)
{
    switch (node.kind) {
    case Kind::multipleChoice:
    case Kind::themeStyle:
        return int(node.optionLabels.size());
    case Kind::colorOption:
        return int(node.colorOptions.size());
    default:
        return 0;
    }
}

QString SettingsRowsModel::detailText(const PreferenceNode& node)
{
    switch (node.kind) {
    case Kind::multipleChoice:
    case Kind::themeStyle: {
        const std::optional<int> chosen = chosenIndex(node);
        return chosen ? node.optionLabels.value(*chosen) : QString();
    }
    case Kind::colorOption: {
        const std::optional<int> chosen = chosenColorIndex(node);
        return chosen ? node.colorOptions[std::size_t(*chosen)].title : QString();
    }
    case Kind::value:
    case Kind::naming:
        return node.value;
    case Kind::connection:
        return node.subtitle ? node.subtitle() : QString();
    case Kind::syncedPeer:
        return node.secondLine.value_or(QString());
    case Kind::info:
        return node.paragraph;
    default:
        // A switch ends here with no text; its state goes out through CheckStateRole.
        return {};
    }
}

} // namespace Tolva
