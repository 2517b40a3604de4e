/*
 * Builds the widgets of the settings pane from parsed preferences. makePanel() takes one
 * preference and wraps it in a group if need be, makeGroupView() frames the group, and makeRow()
 * picks the row for each child. Widgets are returned without a parent, and the layout they are
 * added to gives them one. Controls report through the model, switches and choices by key and
 * buttons by id, and their handlers hold the model's address, so the model must outlive the
 * widgets.
 */
#include "TolvaAppKitBridge/SettingsRows.h"

#include "TolvaAppKitBridge/BridgeText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace TolvaBridge {

namespace {

using Type = SettingsPreference::Type;

// Shared by rows, separators, group titles and descriptions so that their left edges line up.
constexpr int padding = 10;

QLabel* label(const QString& text, QWidget* parent, bool secondary = false)
{
    auto* made = new QLabel(text, parent);
    if (secondary) {
        QFont font = made->font();
        // Relative to the default font, so a 10 point font gives 8.5. The palette role below dims
        // the text without fixing a colour.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        made->setFont(font);
        made->setForegroundRole(QPalette::PlaceholderText);
        made->setWordWrap(true);
    }
    return made;
}

// Has no parent yet: the caller either adds the row to a layout or has to delete it.
QWidget* newRow(int minimumHeight)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("settingsRow"));
    row->setMinimumHeight(minimumHeight);
    return row;
}

// The one-point line under every row but a group's last.
void addSeparator(QVBoxLayout* outer, bool isLast)
{
    if (isLast)
        return;
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("rowSeparator"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setContentsMargins(padding, 0, padding, 0);
    outer->addWidget(line);
}

// A row: its content line, then its separator.
QHBoxLayout* rowLayout(QWidget* row, bool isLast)
{
    // Two nested layouts: the content line gets stretch 1 and takes any extra height, which keeps
    // the separator at the row's bottom edge. Only the content line is returned, since callers add
    // nothing below it.
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(padding, 4, padding, 4);
    line->setSpacing(8);
    outer->addLayout(line, 1);
    addSeparator(outer, isLast);
    return line;
}

// For info and connection rows the options aren't choices but named slots, such as "icon" or
// "symbol". The pointer leads into the preference and lives no longer than it does.
const SettingsOption* optionNamed(const SettingsPreference& preference, const char* id)
{
    if (!preference.options)
        return nullptr;
    for (const SettingsOption& option : *preference.options)
        if (option.id == QLatin1String(id))
            return &option;
    return nullptr;
}

void addIcon(QWidget* row, QHBoxLayout* line, const QPixmap& image, Qt::Alignment alignment = {})
{
    // Without an image no label is added, so the texts start at the left edge with no gap.
    if (image.isNull())
        return;
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("rowIcon"));
    // The aspect ratio is kept within the square: a 48 by 24 image becomes 24 by 12.
    icon->setPixmap(image.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    line->addWidget(icon, 0, alignment);
}

// The title over its description, when it has one.
void addTexts(QWidget* row, QHBoxLayout* line, const SettingsPreference& preference)
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(preference.title, row));
    if (preference.description && !preference.description->isEmpty())
        texts->addWidget(label(*preference.description, row, true));
    // Stretch 1 gives the texts the spare width and pushes whatever follows to the right edge.
    line->addLayout(texts, 1);
}

// Other types, numbers included, show as empty text and are not converted.
QString valueText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// A bool counts as it is, and a number is on only if it converts to 1, so 0 and 2 are off. Strings
// are excluded by type because toLongLong() would read "1" as 1.
bool SettingsRows::isOn(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    bool ok = false;
    return value.typeId() != QMetaType::QString && value.isValid() && value.toLongLong(&ok) == 1 && ok;
}

// Recognises one exact shape: a group whose only child is an untitled group of three or more
// booleans. Such a group is shown as a single row with a Configure button; two booleans, or one
// child of another type, are not enough.
bool SettingsRows::isConfigurableGroup(const SettingsPreference& preference)
{
    if (preference.type != Type::group || !preference.children || preference.children->size() != 1)
        return false;
    const SettingsPreference& inner = preference.children->front();
    if (inner.type != Type::group || !inner.title.isEmpty() || !inner.children || inner.children->size() < 3)
        return false;
    for (const SettingsPreference& child : *inner.children)
        if (child.type != Type::boolean)
            return false;
    return true;
}

// Returns null for types that get no panel of their own and for a group without children, so the
// caller must check the result.
QWidget* SettingsRows::makePanel(const SettingsPreference& preference) const
{
    switch (preference.type) {
    case Type::group:
        return makeGroupView(preference);
    case Type::syncedPeer: case Type::actionPair: case Type::unknown:
        return nullptr;
    default: {
        // A single preference is copied into an untitled group, so it gets the same frame as a
        // real one, and makeRow() sees it as the last row and draws no separator.
        SettingsPreference wrapper;
        wrapper.type = Type::group;
        wrapper.children = std::vector<SettingsPreference>{preference};
        return makeGroupView(wrapper);
    }
    }
}

QWidget* SettingsRows::makeGroupView(const SettingsPreference& group) const
{
    // Checked before anything is allocated, so the null return leaves nothing behind.
    if (!group.children || group.children->empty())
        return nullptr;
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("settingsGroup"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!group.title.isEmpty()) {
        QLabel* title = label(group.title, container);
        title->setObjectName(QStringLiteral("groupTitle"));
        title->setContentsMargins(padding, 0, 0, 0);
        layout->addWidget(title);
    }
    auto* panel = new QFrame(container);
    panel->setObjectName(QStringLiteral("groupPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto& children = *group.children;
    // The last child is told so by its position: with three children, i = 2 gives 3 == 3.
    // makeRow() returns null for a nested group that isn't configurable, and such a child is
    // skipped.
    for (std::size_t i = 0; i < children.size(); ++i)
        if (QWidget* row = makeRow(children[i], i + 1 == children.size()))
            rows->addWidget(row);
    layout->addWidget(panel);
    if (group.description && !group.description->isEmpty()) {
        QLabel* description = label(*group.description, container, true);
        description->setObjectName(QStringLiteral("groupDescription"));
        description->setContentsMargins(padding, 0, padding, 0);
        layout->addWidget(description);
    }
    return container;
}

// Takes over a control made without a parent: setParent() hands its ownership to the row. The
// control is named after the preference's key, whereas buttons are named after the id.
QWidget* SettingsRows::makeControlRow(const SettingsPreference& preference, QWidget* control, bool isLast) const
{
    QWidget* row = newRow(40);
    QHBoxLayout* line = rowLayout(row, isLast);
    addTexts(row, line, preference);
    control->setParent(row);
    control->setObjectName(preference.key);
    line->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

QWidget* SettingsRows::makeActionButton(const SettingsPreference& preference) const
{
    auto* button = new QPushButton(preference.title);
    button->setObjectName(preference.id);
    button->setEnabled(preference.isEnabled);
    const SettingsModel* model = &model_;
    // The id is copied because the preference may be gone after the next model update. Using the
    // button as context ends the connection when it is deleted.
    QObject::connect(button, &QPushButton::clicked, button, [model, id = preference.id] { model->reportAction(id); });
    return button;
}

// Every type but group yields a row; a group gives null unless isConfigurableGroup() accepts it.
QWidget* SettingsRows::makeRow(const SettingsPreference& preference, bool isLast) const
{
    const SettingsModel* model = &model_;
    switch (preference.type) {
    case Type::boolean: {
        auto* toggle = new QCheckBox;
        // Set before connecting, so showing the stored state isn't reported as a change by the
        // user.
        toggle->setChecked(isOn(preference.value));
        QObject::connect(toggle, &QCheckBox::toggled, toggle, [model, key = preference.key](bool on) { model->reportChange(key, on); });
        return makeControlRow(preference, toggle, isLast);
    }
    case Type::multipleChoice: case Type::colorOption: case Type::themeStyle: {
        auto* choices = new QComboBox;
        for (const SettingsOption& option : preference.options.value_or(std::vector<SettingsOption>{}))
            choices->addItem(option.label);
        bool ok = false;
        // A string or missing value leaves ok false, which selects the first choice below.
        const qint64 index = preference.value.typeId() == QMetaType::QString ? 0 : preference.value.toLongLong(&ok);
        // A number outside the list selects nothing. With three choices, 2 selects the third, 5
        // gives -1 and a missing value gives 0.
        choices->setCurrentIndex(ok && index >= 0 && index < choices->count() ? int(index) : (ok ? -1 : 0));
        // activated is sent only when the user picks an entry, so setting the index in code
        // reports nothing. The handler receives the position in the list, not the option's id.
        QObject::connect(choices, &QComboBox::activated, choices, [model, key = preference.key](int chosen) {
            model->reportChange(key, qint64(chosen));
        });
        return makeControlRow(preference, choices, isLast);
    }
    case Type::action: {
        QWidget* row = newRow(40);
        QHBoxLayout* line = rowLayout(row, isLast);
        // The stretch ahead of the button holds it at the right edge.
        line->addStretch(1);
        line->addWidget(makeActionButton(preference));
        return row;
    }
    case Type::naming: case Type::value: {
        QWidget* row = newRow(40);
        QHBoxLayout* line = rowLayout(row, isLast);
        line->addWidget(label(preference.title, row), 1);
        QLabel* shown = label(valueText(preference.value), row);
        shown->setObjectName(QStringLiteral("valueText"));
        shown->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(shown);
        // Both types show title and value; only naming adds a button, which reports the
        // preference's id as an action and doesn't edit the value itself.
        if (preference.type == Type::naming) {
            auto* set = new QPushButton(text(QStringLiteral("Set…"), QStringLiteral("Localizable"), QStringLiteral("Set…")), row);
            set->setObjectName(preference.id);
            QObject::connect(set, &QPushButton::clicked, set, [model, id = preference.id] { model->reportAction(id); });
            line->addWidget(set);
        }
        return row;
    }
    case Type::group:
        return isConfigurableGroup(preference) ? makeConfigureRow(preference, isLast) : nullptr;
    case Type::info:
        return makeInfoRow(preference, isLast);
    case Type::connection: case Type::syncedPeer:
        return makeConnectionRow(preference, isLast);
    case Type::actionPair: {
        // Exactly two children are needed. With any other number the row stays empty and gets no
        // separator, whatever its position.
        const bool pair = preference.children && preference.children->size() == 2;
        QWidget* row = newRow(40);
        QHBoxLayout* line = rowLayout(row, isLast || !pair);
        if (pair) {
            line->addWidget(makeActionButton(preference.children->at(0)));
            line->addStretch(1);
            line->addWidget(makeActionButton(preference.children->at(1)));
        }
        return row;
    }
    case Type::unknown:
        break;
    }
    // Reached only for unknown types: the title alone is shown, so an unfamiliar preference is
    // still visible.
    QWidget* row = newRow(40);
    rowLayout(row, isLast)->addWidget(label(preference.title, row), 1);
    return row;
}

QWidget* SettingsRows::makeConnectionRow(const SettingsPreference& preference, bool isLast) const
{
    QWidget* row = newRow(48);
    QHBoxLayout* line = rowLayout(row, isLast);
    if (const SettingsOption* option = optionNamed(preference, "icon")) {
        QPixmap image;
        // In this row the "icon" option's colorHex carries Base64 image data, not a colour.
        if (option->colorHex && !option->colorHex->isEmpty())
            image.loadFromData(QByteArray::fromBase64(option->colorHex->toLatin1()));
        // Without usable image data the option's label serves as a theme icon name. If the theme
        // lacks it, the pixmap is null and addIcon() adds nothing.
        addIcon(row, line, image.isNull() ? QIcon::fromTheme(option->label).pixmap(24, 24) : image);
    }
    addTexts(row, line, preference);
    QString title;
    // A synced peer's string value is the button's caption, with "Remove" as the default. For a
    // connection only a true bool gives "Disconnect"; the number 1, which isOn() accepts, still
    // gives "Connect".
    if (preference.type == Type::syncedPeer)
        title = preference.value.typeId() == QMetaType::QString ? preference.value.toString() : QStringLiteral("Remove");
    else
        title = isOn(preference.value) && preference.value.typeId() == QMetaType::Bool ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    auto* button = new QPushButton(title, row);
    button->setObjectName(preference.id);
    // A dynamic property, true for synced peers only, which sets their button apart from a
    // connection's.
    button->setProperty("destructive", preference.type == Type::syncedPeer);
    const SettingsModel* model = &model_;
    QObject::connect(button, &QPushButton::clicked, button, [model, id = preference.id] { model->reportAction(id); });
    line->addWidget(button);
    return row;
}

QWidget* SettingsRows::makeInfoRow(const SettingsPreference& preference, bool isLast) const
{
    QWidget* row = newRow(48);
    QHBoxLayout* line = rowLayout(row, isLast);
    // An empty label is ruled out first, since it names no theme icon. The icon sits at the top,
    // beside the title, because the wrapped description can make the row tall.
    if (const SettingsOption* option = optionNamed(preference, "symbol"); option && !option->label.isEmpty())
        addIcon(row, line, QIcon::fromTheme(option->label).pixmap(24, 24), Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* title = label(preference.title, row);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    texts->addWidget(title);
    // Added even without a description, as an empty label, unlike in addTexts().
    texts->addWidget(label(preference.description.value_or(QString()), row, true));
    line->addLayout(texts, 1);
    return row;
}

QWidget* SettingsRows::makeConfigureRow(const SettingsPreference& preference, bool isLast) const
{
    QWidget* row = newRow(40);
    QHBoxLayout* line = rowLayout(row, isLast);
    line->addWidget(label(preference.title, row), 1);
    auto* button = new QPushButton(QStringLiteral("Configure…"), row);
    button->setObjectName(QStringLiteral("configure"));
    // The button carries its own copy of the group, as the description that built the row had it.
    QObject::connect(button, &QPushButton::clicked, button, [configure = configure_, preference] {
        // Tested on each click, so a button built without a configure callback simply does
        // nothing.
        if (configure)
            configure(preference);
    });
    line->addWidget(button);
    return row;
}

// The switch of makeRow()'s boolean case with the title alone. The preference is copied because
// the description has to be dropped and the caller's object is const.
QWidget* SettingsRows::makeToggleRow(const SettingsPreference& preference, bool isLast) const
{
    auto* toggle = new QCheckBox;
    toggle->setChecked(isOn(preference.value));
    const SettingsModel* model = &model_;
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [model, key = preference.key](bool on) { model->reportChange(key, on); });
    SettingsPreference shown = preference;
    shown.description.reset();
    return makeControlRow(shown, toggle, isLast);
}

} // namespace TolvaBridge
