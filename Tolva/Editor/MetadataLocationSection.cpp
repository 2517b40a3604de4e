/*
 * Displays the location computed by MetadataLocation and opens it on request. showLocation stores
 * the result in location_, sets the widgets from it, and the button's click later reads the same
 * stored value.
 */
#include "Tolva/Editor/MetadataLocationSection.h"

#include "Tolva/Common/FileReveal.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolva {

MetadataLocationSection::MetadataLocationSection(QWidget* parent)
    : QWidget(parent), title_(new QLabel(VeskKitCore::localizedString("Location", "Metadata"))), text_(new QLabel),
      reveal_(new QPushButton(VeskKitCore::localizedString("Show in Finder", "Localizable"))), notice_(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    layout->setSpacing(5);
    for (QLabel* label : {title_, text_, notice_}) {
        // Paths may contain characters that look like markup, so the labels show them literally.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reveal_->setObjectName(QStringLiteral("revealButton"));
    layout->addWidget(reveal_, 0, Qt::AlignLeft);
    notice_->setText(VeskKitCore::localizedString("AppleMusic.MetadataInfo", "Library"));
    QFont bold = text_->font();
    bold.setBold(true);
    text_->setFont(bold);
    const Theme::Color colors = Theme::current().colors;
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.text.secondary.name(QColor::HexArgb)));
    // Connected once for the widget's lifetime; it reads location_ at the time of the click, so it
    // follows each later showLocation.
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (location_.isRevealable && location_.folder)
            FileReveal().reveal(location_.files, *location_.folder);
    });
}

void MetadataLocationSection::showLocation(const SongList& songs)
{
    location_ = MetadataLocation::of(songs);
    text_->setText(location_.text);
    reveal_->setVisible(location_.isRevealable);
    // Songs can be revealable yet have no local file; the button then stays visible but disabled.
    reveal_->setEnabled(location_.folder.has_value());
    // One system song is enough, so a mixed selection shows the notice while its button is hidden.
    // Null entries do not raise it.
    const bool anySystem = std::any_of(songs.begin(), songs.end(), [](const SongPtr& s) { return s && s->isSystemLibraryItem(); });
    notice_->setVisible(anySystem);
}

} // namespace Tolva
