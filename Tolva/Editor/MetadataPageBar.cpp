/*
 * Steps an editor and its form through a selection, either all songs together or one at a time.
 * The bar holds its own copy of the page state, while the editor's songs are replaced at each
 * step. A step saves first, then changes the page, the editor's songs, the form and finally the
 * buttons.
 */
#include "Tolva/Editor/MetadataPageBar.h"

#include "Tolva/Editor/MetadataEditor.h"
#include "Tolva/Editor/MetadataForm.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace Tolva {

// Page 0 stands for all songs and page n for the song at index n - 1, so page 3 is all_[2].
SongList MetadataPages::songsOf(int page) const
{
    page = clamped(page);
    if (page == 0)
        return all_;
    return {all_[static_cast<std::size_t>(page - 1)]};
}

QString MetadataPages::caption() const
{
    if (current_ == 0)
        return QStringLiteral("All");
    return QString::number(current_) + QStringLiteral(" of ") + QString::number(count());
}

// pages_ takes the full selection here, before the first step narrows the editor's songs to one.
MetadataPageBar::MetadataPageBar(MetadataEditor& editor, MetadataForm& form, QWidget* parent)
    : QWidget(parent), editor_(editor), form_(form), pages_(editor.songs()), previous_(new QToolButton),
      caption_(new QLabel), next_(new QToolButton)
{
    TOLVA_ASSERT_MAIN_THREAD();
    previous_->setObjectName(QStringLiteral("previousPage"));
    previous_->setArrowType(Qt::LeftArrow);
    previous_->setAccessibleName(QStringLiteral("Previous"));
    next_->setObjectName(QStringLiteral("nextPage"));
    next_->setArrowType(Qt::RightArrow);
    next_->setAccessibleName(QStringLiteral("Next"));
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 5, 15, 5);
    layout->addWidget(previous_);
    layout->addWidget(caption_, 1);
    layout->addWidget(next_);
    connect(previous_, &QToolButton::clicked, this, [this] { showPage(pages_.current() - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showPage(pages_.current() + 1); });
    setVisible(pages_.count() >= 2);
    update();
}

void MetadataPageBar::showPage(int page)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Must come before setSongs, as the pending edits belong to the songs the editor holds now.
    editor_.save(); // nothing when there is nothing to write
    pages_.setCurrent(page);
    editor_.setSongs(pages_.songsOf(pages_.current()));
    form_.reload();
    update();
}

// Hides QWidget::update(): a call on this class refreshes the buttons and caption instead of
// requesting a repaint.
void MetadataPageBar::update()
{
    previous_->setEnabled(pages_.canGoBack());
    next_->setEnabled(pages_.canGoForward());
    caption_->setText(pages_.caption());
}

} // namespace Tolva
