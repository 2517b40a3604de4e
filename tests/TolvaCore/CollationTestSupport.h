#pragma once

#include "TolvaCore/Library/Presentation/IndexedCollation.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

namespace CollationTesting {

// For the life of the object the index and the sort prefixes are those of a language (English unless
// told otherwise), whatever the machine's locale.
class LanguageScope {
public:
    explicit LanguageScope(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
    {
        QLocale::setDefault(locale);
        VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(locale.name().section(QLatin1Char('_'), 0, 0));
    }
    ~LanguageScope()
    {
        QLocale::setDefault(QLocale::system());
        VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt);
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

// The index of the section the current collation titles `title`; fails the test when there is none.
inline int sectionTitled(const QString& title)
{
    const int index = int(Tolva::IndexedCollation::current()->sectionTitles().indexOf(title));
    EXPECT_GE(index, 0) << "no section titled " << title.toStdString();
    return index;
}

inline int sectionCount()
{
    return Tolva::IndexedCollation::current()->sectionCount();
}

} // namespace CollationTesting
