// The stock controls kept inside the program's screens (dialogs, their buttons, menus, scroll bars) and
// the cover placeholder follow the theme, light or dark.
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Theme/ThemePalette.h"
#include "TolvaUI/Theme/ThemedStyle.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

struct ThemeCase {
    const char* name;
    Theme theme;
};

void PrintTo(const ThemeCase& c, std::ostream* out)
{
    *out << c.name;
}

// The application's style and palette as they were, given back at the end so that other tests draw as
// they expect.
struct KeptApplicationLook {
    QString style = qobject_cast<ThemedStyle*>(QApplication::style()) || QApplication::style()->name().isEmpty()
                        ? QStringLiteral("Fusion")
                        : QApplication::style()->name();
    QPalette palette = QApplication::palette();
    ~KeptApplicationLook()
    {
        QApplication::setStyle(style);
        QApplication::setPalette(palette);
    }
};

class ThemedWindowsTest : public ::testing::TestWithParam<ThemeCase> {
protected:
    KeptApplicationLook kept;
    void SetUp() override
    {
        Theme::setCurrent(GetParam().theme);
        applyThemeToApplication();
    }
    void TearDown() override { Theme::setCurrent(Theme::BuiltIn::lightGray()); }
    bool dark() const { return GetParam().theme.isDark(); }
    // Whether a colour reads as belonging to the theme: dark in a dark theme, light in a light one.
    bool onThemesSide(const QColor& color) const { return dark() ? color.lightness() < 110 : color.lightness() > 150; }
};

TEST_P(ThemedWindowsTest, ADialogItsButtonAndAMenuTakeTheThemesColours)
{
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* button = new QPushButton(QStringLiteral("Create"), &dialog);
    button->setDefault(true);
    layout->addWidget(button);
    dialog.resize(200, 80);
    QMenu menu;
    menu.addAction(QStringLiteral("Imported Songs"));

    for (const QWidget* widget : {static_cast<const QWidget*>(&dialog), static_cast<const QWidget*>(button), static_cast<const QWidget*>(&menu)}) {
        EXPECT_TRUE(onThemesSide(widget->palette().color(QPalette::Window))) << widget->metaObject()->className();
        EXPECT_GT(std::abs(widget->palette().color(QPalette::WindowText).lightness() - widget->palette().color(QPalette::Window).lightness()), 100)
            << widget->metaObject()->className() << ": text stands out";
    }
    // What is drawn, not only what the palette says: the button's face is of the theme.
    const QImage face = button->grab().toImage();
    const QColor middle = face.pixelColor(face.width() / 2, 3 * face.height() / 4);
    EXPECT_TRUE(onThemesSide(middle)) << middle.name().toStdString();
}

TEST_P(ThemedWindowsTest, TheCoverPlaceholderSitsOnTheThemesBackground)
{
    const QImage placeholder = Placeholders::artwork();
    ASSERT_FALSE(placeholder.isNull());
    for (const QPoint corner : {QPoint(2, 2), QPoint(placeholder.width() - 3, placeholder.height() - 3)})
        EXPECT_TRUE(onThemesSide(placeholder.pixelColor(corner))) << placeholder.pixelColor(corner).name().toStdString();
}

// An album's row without artwork (in a list of albums) shows the same cover placeholder as its tile.
TEST_P(ThemedWindowsTest, AnAlbumRowsPlaceholderSitsOnTheThemesBackground)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Album")));
    const QModelIndex index = model.index(0, 0);
    ImageRowDelegate delegate;
    delegate.setPlaceholderImage(QStringLiteral("placeholder-artwork"));
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, index));
    QImage canvas(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(GetParam().theme.colors.contentBackground);
    {
        QPainter painter(&canvas);
        delegate.paint(&painter, option, index);
    }
    const QRectF image = delegate.geometry(QRectF(option.rect), index).image;
    ASSERT_FALSE(image.isEmpty());
    // Beside the note, within the cover.
    const QPoint inside = (image.topLeft() + QPointF(image.width() * 0.22, image.height() * 0.22)).toPoint();
    EXPECT_TRUE(onThemesSide(canvas.pixelColor(inside))) << canvas.pixelColor(inside).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BuiltInThemes, ThemedWindowsTest,
                         ::testing::Values(ThemeCase{"LightGray", Theme::BuiltIn::lightGray()}, ThemeCase{"White", Theme::BuiltIn::white()},
                                           ThemeCase{"DarkGray", Theme::BuiltIn::darkGray()}, ThemeCase{"Black", Theme::BuiltIn::black()}),
                         [](const ::testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.name); });

// A scroll bar is a handle running the whole length: no arrow buttons take a part of it.
TEST(ThemedStyleTest, AScrollBarHasNoArrowsAndItsHandleRunsTheWholeLength)
{
    const KeptApplicationLook kept;
    installThemedStyle();
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar bar(orientation);
        bar.setRange(0, 900);
        bar.setPageStep(100);
        bar.resize(orientation == Qt::Vertical ? QSize(14, 300) : QSize(300, 14));
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = orientation;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        const auto rect = [&](QStyle::SubControl sub) { return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, sub, &bar); };
        EXPECT_TRUE(rect(QStyle::SC_ScrollBarAddLine).isEmpty());
        EXPECT_TRUE(rect(QStyle::SC_ScrollBarSubLine).isEmpty());
        const bool vertical = orientation == Qt::Vertical;
        option.sliderPosition = option.sliderValue = 0;
        const QRect top = rect(QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(vertical ? top.top() : top.left(), 0);
        EXPECT_EQ(vertical ? top.height() : top.width(), 30) << "a tenth shown, a tenth of the length";
        option.sliderPosition = option.sliderValue = 900;
        const QRect end = rect(QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(vertical ? end.bottom() : end.right(), 299);
    }
}

} // namespace
