/*
 * Loads Qt's catalogue and the program's for one locale and registers both with the running
 * application. The constructor calls install() once for each; a translator that loads and
 * registers moves into installed_, which keeps it alive until the destructor unregisters it. A
 * catalogue that cannot be had is logged and skipped, so construction still completes.
 */
#include "VeskKitCore/Text/ApplicationTranslations.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace VeskKitCore {

ApplicationTranslations::ApplicationTranslations(const QLocale& locale)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // "qt_<lang>" names Qt's per-module catalogues (qtbase and the rest) and loads them with it.
    hasQtCatalogue_ = install(locale, QStringLiteral("qt"), qtCatalogueFolder());
    // Qt asks the translator installed last first, so the program's own texts win over Qt's for
    // the same source.
    install(locale, QStringLiteral("tolva"), LocalizedStrings::catalogueFolder);
}

ApplicationTranslations::~ApplicationTranslations()
{
    for (const std::unique_ptr<QTranslator>& translator : installed_)
        QCoreApplication::removeTranslator(translator.get());
}

QString ApplicationTranslations::qtCatalogueFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool ApplicationTranslations::install(const QLocale& locale, const QString& name, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        qCDebug(Log::kit).noquote() << QStringLiteral("No %1 catalogue for %2 in %3").arg(name, locale.name(), folder);
        return false;
    }
    if (!QCoreApplication::installTranslator(translator.get())) {
        qCWarning(Log::kit).noquote() << QStringLiteral("Cannot install the %1 catalogue for %2").arg(name, locale.name());
        return false;
    }
    // Moving the pointer leaves the translator at its address, which the application now holds.
    installed_.push_back(std::move(translator));
    return true;
}

} // namespace VeskKitCore
