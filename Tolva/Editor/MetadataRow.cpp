/*
 * Lays out a title beside a column of inputs and tells the owner, through two optional callbacks,
 * about changes of the modified state and of the keyboard focus. A row built on this adds its
 * inputs and then calls a report method when one of them changes. Focus reaches the row through an
 * event filter on its text inputs.
 */
#include "Tolva/Editor/MetadataRow.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Tolva {

MetadataRow::MetadataRow(Metadata::Field field, std::optional<QString> initialTextValue, QWidget* parent)
    : QWidget(parent), field_(std::move(field)), initialTextValue_(std::move(initialTextValue)),
      titleLabel_(new QLabel(this)), bottomLabel_(new QLabel(this)), content_(new QVBoxLayout)
{
    TOLVA_ASSERT_MAIN_THREAD();
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setText(field_.title);
    titleLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    titleLabel_->setWordWrap(true);
    titleLabel_->setFixedWidth(92);
    titleLabel_->setMinimumHeight(30);
    bottomLabel_->setTextFormat(Qt::PlainText);
    bottomLabel_->setWordWrap(true);
    content_->setSpacing(5);
    // The bottom label goes in first and stays the last item; addInput counts on that.
    content_->addWidget(bottomLabel_);
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(15, 0, 15, 5);
    main->setSpacing(10);
    main->addWidget(titleLabel_, 0, Qt::AlignTop);
    main->addLayout(content_, 1);
    setBottomText(field_.bottomText);
}

void MetadataRow::setEnabled(bool enabled)
{
    enabled_ = enabled;
    applyEnabled(enabled);
}

// For rows without an input to turn off; setEnabled has stored the state by then.
void MetadataRow::applyEnabled(bool) {}

void MetadataRow::setBottomText(const std::optional<QString>& text)
{
    bottomLabel_->setText(text.value_or(QString()));
    bottomLabel_->setVisible(text.has_value());
}

void MetadataRow::addInput(QWidget* input, Qt::Alignment alignment)
{
    // Inserts just before the bottom label, so inputs keep the order they were added in: with one
    // input present count() is 2, and the next goes to index 1.
    content_->insertWidget(content_->count() - 1, input, 0, alignment);
}

void MetadataRow::addTextInput(QWidget* input, Qt::Alignment alignment)
{
    addInput(input, alignment);
    input->installEventFilter(this);
    titleLabel_->setBuddy(input);
}

void MetadataRow::reportModifiedState()
{
    const bool modified = isModified();
    if (modifiedStateChangeAction_)
        modifiedStateChangeAction_(modified, lastModifiedNotifiedState_);
    // Stored after the call, which needs the older state. The owner hears of repeats too: a second
    // edit of a changed field reports (true, true).
    lastModifiedNotifiedState_ = modified;
}

void MetadataRow::reportFlip()
{
    const bool modified = isModified();
    // Each flip of a two-state input reverses the modified state, so the earlier state is simply
    // the opposite and lastModifiedNotifiedState_ is not used.
    if (modifiedStateChangeAction_)
        modifiedStateChangeAction_(modified, !modified);
}

bool MetadataRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        setEditing(true);
    else if (event->type() == QEvent::FocusOut)
        setEditing(false);
    // The event is only watched; the base lets it go on to the input.
    return QWidget::eventFilter(watched, event);
}

void MetadataRow::setEditing(bool editing)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    if (editModeToggleAction_)
        editModeToggleAction_(editing);
}

} // namespace Tolva
