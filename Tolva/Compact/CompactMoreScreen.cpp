#include "Tolva/Compact/CompactMoreScreen.h"

#include "Tolva/Compact/CompactScreens.h"

#include "Tolva/Compact/CompactMoreTopBar.h"
#include "Tolva/Window/SidebarContentReader.h"
#include "Tolva/Window/SidebarDelegate.h"
#include "Tolva/Window/SidebarMenus.h"


#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace Tolva {

namespace {

SidebarItem moreHeading(const QString& key)
{
    return {SidebarItem::Kind::heading, VeskKitCore::localizedString(key, QStringLiteral("Settings")), {}, {}};
}

} // namespace

CompactMoreScreen::CompactMoreScreen(WindowServices services, std::vector<LibrarySection> sections, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), sections_(std::move(sections)), topBar_(new CompactMoreTopBar(services_.perform, this)),
      model_(new SidebarModel(this)), list_(new QListView(this))
{
    if (!services_.inBackground)
        services_.inBackground = &VeskKitCore::inBackground;
    setObjectName(QStringLiteral("compactMore"));
    setWindowTitle(VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Localizable")));
    model_->setItems(itemsFor(sections_, {}));
    list_->setModel(model_);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->installEventFilter(this);
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { open(index.row()); });
    connect(list_, &QWidget::customContextMenuRequested, this, &CompactMoreScreen::showRowMenu);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(topBar_);
    column->addWidget(list_, 1);

    observations_ = SidebarContentReader::observeSources(this, [this] { reload(); });
    reload();
}

CompactMoreScreen::~CompactMoreScreen()
{
    observations_.clear();
}

std::vector<SidebarItem> CompactMoreScreen::itemsFor(const std::vector<LibrarySection>& sections, const SidebarContent& content)
{
    std::vector<SidebarItem> items;
    if (!content.peers.empty() || !content.folderSources.empty()) {
        items.push_back(moreHeading(QStringLiteral("Settings.Connections")));
        items.insert(items.end(), content.peers.begin(), content.peers.end());
        items.insert(items.end(), content.folderSources.begin(), content.folderSources.end());
    }
    if (!sections.empty() || !content.utilityLists.empty())
        items.push_back(moreHeading(QStringLiteral("Library")));
    for (LibrarySection section : sections) {
        const QString raw = rawValue(section);
        items.push_back({SidebarItem::Kind::section, VeskKitCore::localizedString(raw, QStringLiteral("Library")), raw, {}});
    }
    items.insert(items.end(), content.utilityLists.begin(), content.utilityLists.end());
    return items;
}

void CompactMoreScreen::reload()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::uint64_t token = ++readToken_;
    QPointer<CompactMoreScreen> self(this);
    services_.inBackground([self, token, library = services_.library, peers = SidebarContentReader::peerItems(services_.peers.get())] {
        SidebarContent content = SidebarContentReader::read(library.lock());
        content.peers = peers;
        VeskKitCore::onMainQueue([self, token, content = std::move(content)] {
            if (self && token == self->readToken_)
                self->model_->setItems(itemsFor(self->sections_, content));
        });
    });
}

void CompactMoreScreen::open(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= model_->items().size())
        return;
    const SidebarItem& item = model_->items()[static_cast<std::size_t>(row)];
    const auto navigator = navigator_.lock();
    if (!item.isDestination() || !navigator)
        return;
    QWidget* page = SidebarContentReader::makePage(item, services_);
    // A device's library is left when the device goes.
    if (item.kind == SidebarItem::Kind::peer)
        page->setProperty(CompactScreens::screenNameProperty, CompactScreens::screenName(CompactScreenKind::peerLibrary));
    if (auto* delegating = dynamic_cast<NavigationDelegating*>(page))
        delegating->setNavigationDelegate(navigator_);
    navigator->show(page, {}, this);
}

QMenu* CompactMoreScreen::showRowMenu(const QPoint& position)
{
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model_->items().size())
        return nullptr;
    SidebarMenus::RowActions actions;
    actions.hide = [library = services_.library](const QString& key) { SidebarContentReader::hideUtilityList(library.lock(), key); };
    return SidebarMenus::popUp(model_->items()[static_cast<std::size_t>(index.row())], list_, position, services_.inBackground, actions);
}

bool CompactMoreScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = list_->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && current.isValid()) {
            open(current.row());
            return true;
        }
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            if (current.isValid())
                showRowMenu(list_->visualRect(current).center());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolva
