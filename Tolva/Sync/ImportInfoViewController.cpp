/*
 * Shows the import help as a dialog: a title, the scrolling ImportInfoList and a Close button,
 * with the file server's controls placed inside the server row. The buttons send menu commands
 * through the perform callback. The server is held weakly and locked at each use, so the sheet
 * copes with its being gone. Each runChanged signal leads to showServerState(), which works out
 * shown_ afresh; the label, the warning and the copy button all follow from that one value.
 */
#include "Tolva/Sync/ImportInfoViewController.h"

#include "Tolva/Sync/ImportInfoList.h"

#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"
#include "TolvaCore/Nearby/FileServer/ServerAddress.h"
#include "TolvaUI/Controls/HighlightEffectButton.h"
#include "TolvaUI/Design/TypeStyles.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Tolva {

namespace {

QString sheetText(const char* key)
{
    return VeskKitCore::localizedString(key, "Import");
}

// The address to open: the network one, else this computer's own (a browser here still reaches it).
std::optional<QUrl> addressOf(const FileServer::FileServerSwitch& server)
{
    // A server that is switched on may still give no address: without a network address and before
    // it is running, the result is none as well.
    if (!server.isOn())
        return std::nullopt;
    if (const std::optional<QUrl> address = server.address())
        return address;
    const auto running = server.running();
    if (!running)
        return std::nullopt;
    return FileServer::serverUrl(QStringLiteral("localhost"), running->port, running->token);
}

} // namespace

// Widgets made here without a parent get one later: the list from the scroll area, and the switch,
// address and warning from the server row's layout.
ImportInfoViewController::ImportInfoViewController(Actions actions, QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)), list_(new ImportInfoList), titleLabel_(new QLabel(sheetText("Import.AddMusicToTolva"), this)),
      subtitleLabel_(new QLabel(sheetText("Import.SupportedFiles"), this)), serverSwitch_(new QCheckBox(sheetText("Import.Info.Server.Switch"))),
      address_(new QLabel), warning_(new QLabel(sheetText("Import.Info.Server.Warning")))
{
    setObjectName(QStringLiteral("importInfo"));
    setWindowTitle(sheetText("Import.AddMusicToTolva"));
    titleLabel_->setFont(TypeStyles::semibold26().font());
    subtitleLabel_->setFont(TypeStyles::semibold17().font());
    subtitleLabel_->setWordWrap(true);

    serverSwitch_->setObjectName(QStringLiteral("fileServerSwitch"));
    address_->setObjectName(QStringLiteral("fileServerAddress"));
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags because QLabel changes its focus policy when those are set;
    // in this order the address can also be reached with Tab.
    address_->setFocusPolicy(Qt::StrongFocus);
    address_->setFont(TypeStyles::medium15().font());
    warning_->setObjectName(QStringLiteral("fileServerWarning"));
    warning_->setWordWrap(true);
    warning_->setFont(TypeStyles::regular11().font());
    InfoItemView* server = list_->serverItem();
    server->accessoryLayout()->addWidget(serverSwitch_, 0, Qt::AlignLeft);
    server->accessoryLayout()->addWidget(address_);
    server->accessoryLayout()->addWidget(warning_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list is resized to the viewport's width, so only vertical scrolling is needed.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it arrives as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 12);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 0, 20, 8);
    header->addWidget(titleLabel_);
    header->addWidget(subtitleLabel_);
    layout->addLayout(header);
    layout->addWidget(scroll, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 12, 0);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);
    setFixedSize(sheetWidth, 640);

    configureItems();
    // With this sheet as the receiver, Qt drops the connection when the sheet is destroyed.
    if (const auto server = actions_.fileServer.lock())
        connect(&server->events(), &FileServer::FileServerEvents::runChanged, this, &ImportInfoViewController::showServerState);
    // The signal reports only later changes, so the present state has to be read once here.
    showServerState();
    themeDidChange();
}

void ImportInfoViewController::perform(MenuCommand command)
{
    // The callback may be empty; the button then does nothing.
    if (actions_.perform)
        actions_.perform(command);
}

void ImportInfoViewController::configureItems()
{
    InfoItemView* files = list_->filesItem();
    // Both file commands leave the sheet open, unlike the remote folder and restore buttons below,
    // which close it first.
    connect(files->button(), &QPushButton::clicked, this, [this] { perform(MenuCommand::importMusic); });
    files->button2()->setText(sheetText("Import.Info.Folder.Button"));
    files->button2()->show();
    connect(files->button2(), &QPushButton::clicked, this, [this] { perform(MenuCommand::importFolder); });
    connect(list_->remoteFolderItem()->button(), &QPushButton::clicked, this, [this] {
        // The folder picker belongs to the window: this sheet makes way for it.
        accept();
        perform(MenuCommand::addRemoteFolder);
    });
    connect(list_->restoreItem()->button(), &QPushButton::clicked, this, [this] {
        accept();
        perform(MenuCommand::restoreFromDevice);
    });
    // Replaces the list's general text with one naming the folder. The name is read once, when the
    // sheet is built; without the callback the general text stays.
    if (actions_.musicFolderName)
        list_->musicFolderItem()->setParagraph(sheetText("Import.Folder.CurrentFolder").arg(actions_.musicFolderName()));
    InfoItemView* server = list_->serverItem();
    server->button()->setObjectName(menuCommandKey(MenuCommand::copyFileServerAddress));
    connect(server->button(), &QPushButton::clicked, this, [this] {
        // Copies the same value the label shows, so the two cannot differ; with no address the
        // clipboard is left alone.
        if (shown_)
            QGuiApplication::clipboard()->setText(shown_->toString());
    });
    // Only passes the setting on. The address and warning are not touched here but wait for
    // runChanged.
    connect(serverSwitch_, &QCheckBox::toggled, this, [](bool on) { FileServer::FileServerSwitch::setEnabled(on); });
}

void ImportInfoViewController::showServerState()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto server = actions_.fileServer.lock();
    // A server that is gone and one without an address both end as none; the switch below tells
    // them apart.
    shown_ = server ? addressOf(*server) : std::nullopt;
    {
        // Without the blocker, setChecked() would emit toggled and write the displayed state back
        // as if the user had chosen it. The braces end the silence straight after.
        const QSignalBlocker quiet(serverSwitch_);
        serverSwitch_->setChecked(server && server->isOn());
    }
    // With no server the switch is both unchecked and greyed out.
    serverSwitch_->setEnabled(server != nullptr);
    address_->setText(shown_ ? shown_->toString() : QString());
    address_->setVisible(shown_.has_value());
    warning_->setVisible(shown_.has_value());
    list_->serverItem()->setHasButton(shown_.has_value());
}

void ImportInfoViewController::themeDidChange()
{
    // The sheet reads as a card over the window: dark gray on a dark theme, else white.
    const Theme theme = Theme::current().isDark() ? Theme::BuiltIn::darkGray() : Theme::BuiltIn::white();
    // Reaches only the rows the list passes it on to; the address and warning sit in the server
    // row, which is not among them, so they are coloured separately below.
    list_->setListTheme(theme);
    const Theme::Color& colors = theme.colors;
    // Starts from a copy of the present palette, so roles other than the two set here keep their
    // colours.
    QPalette own = palette();
    own.setColor(QPalette::Window, colors.contentBackground);
    own.setColor(QPalette::WindowText, colors.text.primary);
    setPalette(own);
    // The list paints its own background, so it gets the same palette as the dialog and the two
    // read as one surface.
    list_->setAutoFillBackground(true);
    list_->setPalette(own);
    InfoItemView::colourLabel(titleLabel_, colors.text.primary);
    InfoItemView::colourLabel(subtitleLabel_, colors.text.secondary);
    InfoItemView::colourLabel(address_, colors.text.primary);
    InfoItemView::colourLabel(warning_, colors.destructive);
}

} // namespace Tolva
