#pragma once

#include <QLocale>
#include <QString>

#include <memory>
#include <vector>

class QTranslator;

namespace VeskKitCore {

// Qt's own translations (dialog buttons, file and colour dialogs, context menus of text fields) and the
// program's catalogue for one locale, installed into the running application while this lives, so
// that tr() and Qt's dialogs speak the user's language. Qt's catalogues come from its translations
// folder (Debian's qt6-translations-l10n); a language Qt has none for stays in English. Create it on
// the main thread after the application object and before the first window.
class ApplicationTranslations {
public:
    explicit ApplicationTranslations(const QLocale& locale = QLocale::system());
    ~ApplicationTranslations();
    ApplicationTranslations(const ApplicationTranslations&) = delete;
    ApplicationTranslations& operator=(const ApplicationTranslations&) = delete;

    // Whether Qt's own catalogue for the locale was found.
    bool hasQtCatalogue() const { return hasQtCatalogue_; }

    // Where Qt's catalogues ("qt_<lang>.qm") are looked for.
    static QString qtCatalogueFolder();

private:
    bool install(const QLocale& locale, const QString& name, const QString& folder);

    std::vector<std::unique_ptr<QTranslator>> installed_;
    bool hasQtCatalogue_ = false;
};

} // namespace VeskKitCore
