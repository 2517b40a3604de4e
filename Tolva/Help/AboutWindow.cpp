/*
 * Assembles the About window from top to bottom in its constructor and fixes its size once the
 * layout is complete. What the buttons and menu entries do goes through the Actions callbacks,
 * which the window keeps for its lifetime and reads at the moment of a click. The feedback entry
 * passes two of them on to FeedbackMail, which decides between writing a mail and copying the
 * address.
 */
#include "Tolva/Help/AboutWindow.h"

#include "Tolva/Help/FeedbackMail.h"

#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaUI/Theme/Theme.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace Tolva {

namespace {

// The community's pages: fixed https addresses.
const std::pair<const char*, const char*> communityLinks[] = {
    {"Forum", "https://tolva.org/community"},
    {"Chat", "https://tolva.org/chat"},
};

} // namespace

AboutWindow::AboutWindow(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    TOLVA_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(VeskKitCore::localizedString("About.App", "About").arg(ApplicationConstants::appName()));
    // The style is read once here, so a theme change while the window is open leaves its colours
    // as they are.
    const Theme palette = Theme::current().isDark() ? Theme::BuiltIn::black() : Theme::BuiltIn::white();
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, palette.colors.contentBackground);
    colours.setColor(QPalette::WindowText, palette.colors.text.primary);
    setPalette(colours);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 28, 20, 8);
    layout->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* name = new QLabel(ApplicationConstants::appName(), this);
    QFont big = name->font();
    // Scaled from the label's default font, so the name follows the desktop's text size: 10 points
    // become 18.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto* version = new QLabel(ApplicationConstants::appShortVersion() + QStringLiteral(" (") + ApplicationConstants::appBuildNumber() + QLatin1Char(')'), this);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);

    feedback_ = new QPushButton(VeskKitCore::localizedString("Send Feedback", "Localizable"), this);
    // QPushButton::setMenu does not take ownership, so the button is made the menu's parent and
    // deletes it.
    auto* community = new QMenu(feedback_);
    // Each handler captures its own QUrl by value and so does not depend on the loop's variables
    // after the constructor ends.
    for (const auto& [title, link] : communityLinks)
        community->addAction(QString::fromLatin1(title), this, [this, link = QUrl(QString::fromLatin1(link))] {
            if (actions_.openOutside)
                actions_.openOutside(link);
        });
    // The entry spells out the address, so it can be read even when no mail program is set up. The
    // callbacks may be empty, since compose checks both.
    community->addAction(VeskKitCore::localizedString("Send Feedback", "Localizable") + QStringLiteral(" (") + QString::fromLatin1(FeedbackMail::address) + QLatin1Char(')'),
                         this, [this] { FeedbackMail::compose(actions_.openOutside, actions_.copy); });
    feedback_->setMenu(community);
    layout->addWidget(feedback_);
    // The button exists only together with its callback, so its handler calls without a check, and
    // whatsNewButton() returns null otherwise.
    if (actions_.openWhatsNew) {
        whatsNew_ = new QPushButton(VeskKitCore::localizedString("Help.WhatsNew", "About"), this);
        connect(whatsNew_, &QPushButton::clicked, this, [this] { actions_.openWhatsNew(); });
        layout->addWidget(whatsNew_);
    }
    // Takes up the spare height and keeps the acknowledgements at the bottom edge.
    layout->addStretch();
    acknowledgements_ = new QPushButton(VeskKitCore::localizedString("About.Acknowledgements", "About"), this);
    acknowledgements_->setFlat(true);
    connect(acknowledgements_, &QPushButton::clicked, this, [this] {
        if (actions_.openAcknowledgements)
            actions_.openAcknowledgements();
    });
    layout->addWidget(acknowledgements_);
    adjustSize();
    // The size hint is complete only after the last widget is added. A hint of 300 gives a height
    // of 340, and one of 410 gives 410.
    setFixedSize(fixedWidth, std::max(leastHeight, layout->sizeHint().height()));
}

} // namespace Tolva
