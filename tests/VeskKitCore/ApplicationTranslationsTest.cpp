// Qt's dialogs and the program speak the locale's language while installed; English needs no catalogue.
#include "VeskKitCore/Text/ApplicationTranslations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

using VeskKitCore::ApplicationTranslations;

namespace {

// Checks that translations last exactly as long as the ApplicationTranslations object that
// installs them. The helper reads a standard button's text from Qt's catalogue, while direct
// translate() calls look up the program's own strings. Each locale is checked inside a scope and
// again after it.
QString buttonText(QDialogButtonBox::StandardButton which)
{
    // Built anew on each call, so its text comes from the translators installed at that moment.
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

} // namespace

TEST(ApplicationTranslations, QtsDialogsAndTheProgramSpeakTheLocalesLanguageWhileInstalled)
{
    const struct {
        QLocale locale;
        const char* cancel;
        // Comes from the program's catalogue; without a translation the source text "Back" is
        // returned.
        const char* back;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "Abbrechen", "Back"}, // the program has no German yet
        {QLocale(QLocale::Spanish, QLocale::Spain), "Cancelar", "Atrás"},
        {QLocale(QLocale::Spanish, QLocale::Mexico), "Cancelar", "Atrás"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        {
            const ApplicationTranslations translations(c.locale);
            // Stops the test early, naming the folder searched, when Qt's catalogues are not
            // installed on the machine.
            ASSERT_TRUE(translations.hasQtCatalogue()) << "qt6-translations-l10n in "
                                                       << ApplicationTranslations::qtCatalogueFolder().toStdString();
            EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), QString::fromUtf8(c.cancel));
            EXPECT_EQ(QCoreApplication::translate("VeskKit::PaneNavigationBar", "Back"), QString::fromUtf8(c.back));
        }
        // The scope has closed, so both texts must be English again before the next locale is
        // tried.
        EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), QStringLiteral("Cancel")) << "removed with its owner";
        EXPECT_EQ(QCoreApplication::translate("VeskKit::PaneNavigationBar", "Back"), QStringLiteral("Back"));
    }
}

TEST(ApplicationTranslations, EnglishNeedsNoCatalogueOfQts)
{
    const ApplicationTranslations translations(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
    // The plural needs the program's own English catalogue; untranslated, this would read "2
    // song(s)".
    EXPECT_EQ(QCoreApplication::translate("Counts", "%Ln song(s)", nullptr, 2), QStringLiteral("2 songs"));
}
