#include "Tolva/Compact/CompactScreens.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace Tolva {

namespace {

std::map<QString, CompactScreens::Factory>& factories()
{
    static std::map<QString, CompactScreens::Factory> map;
    return map;
}

QString entityName(const CompactScreenRequest& request)
{
    if (const auto album = std::dynamic_pointer_cast<Album>(request.entity))
        return album->title().value_or(QString());
    if (request.entity)
        return request.entity->name().value_or(QString());
    return {};
}

} // namespace

void CompactScreens::setFactory(const QString& name, Factory factory)
{
    factories()[name] = std::move(factory);
}

QWidget* CompactScreens::make(const CompactScreenRequest& request)
{
    QWidget* screen = nullptr;
    if (const auto found = factories().find(request.name); found != factories().end() && found->second)
        screen = found->second(request);
    if (!screen)
        screen = new PlaceholderPane(request);
    // The tab row reads its titles from the screens: one made without a title still gets its name.
    if (screen->windowTitle().isEmpty())
        screen->setWindowTitle(defaultTitle(request));
    screen->setProperty(screenNameProperty, request.name);
    return screen;
}

QString CompactScreens::defaultTitle(const CompactScreenRequest& request)
{
    using VeskKitCore::localizedString;
    if (request.name == QLatin1String("Hello"))
        return localizedString(QStringLiteral("Settings.HomeTabName"), QStringLiteral("Settings"));
    if (request.name == QLatin1String("More"))
        return localizedString(QStringLiteral("More"), QStringLiteral("Settings"));
    if (librarySectionFromRawValue(request.name))
        return localizedString(request.name, QStringLiteral("Library"));
    return entityName(request);
}

PlaceholderPane::PlaceholderPane(const CompactScreenRequest& request, QWidget* parent)
    : QWidget(parent), request_(request)
{
    setObjectName(request.name);
    setWindowTitle(CompactScreens::defaultTitle(request));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(windowTitle().isEmpty() ? request.name : windowTitle(), this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace Tolva
