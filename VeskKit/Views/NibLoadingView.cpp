/*
 * Gives a widget an inner content view and runs its load step once, for a plain and a tappable
 * base alike. The constructor makes just the pinned view; didLoadFromNib() and
 * updateAdaptiveType() wait for ensureLoaded(), called directly or on the Polish event, because
 * virtual calls from a base constructor would not reach the subclass.
 */
#include "VeskKit/Views/NibLoadingView.h"

#include "VeskKitCoreUI/ContentSizeCategory.h"
#include "VeskKitCoreUI/ViewPinning.h"

#include <QEvent>
#include <QMetaObject>

namespace VeskKit {

namespace {

QWidget* makeContent(QWidget* owner)
{
    owner->setAutoFillBackground(false);
    auto* content = new QWidget(owner);
    VeskKitCore::pinToSuperview(content);
    return content;
}

QString unqualifiedName(const QMetaObject* meta)
{
    const QString name = QString::fromLatin1(meta->className());
    // "VeskKit::NibLoadingView" gives "NibLoadingView"; without a colon lastIndexOf() is -1 and
    // the whole name stays.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

} // namespace

NibLoadingView::NibLoadingView(QWidget* parent) : QWidget(parent), view_(makeContent(this)) {}

QString NibLoadingView::nibName() const
{
    return unqualifiedName(metaObject());
}

void NibLoadingView::ensureLoaded()
{
    if (loaded_)
        return;
    // Set first, so that didLoadFromNib() may call ensureLoaded() without loading twice.
    loaded_ = true;
    didLoadFromNib();
    adaptiveTypeObservation_ = VeskKitCore::observeContentSizeCategory(this, [this] { updateAdaptiveType(); });
}

bool NibLoadingView::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        ensureLoaded();
    return QWidget::event(event);
}

TappableNibLoadingView::TappableNibLoadingView(QWidget* parent) : TappableView(parent), view_(makeContent(this)) {}

QString TappableNibLoadingView::nibName() const
{
    // metaObject() is virtual, so a subclass with Q_OBJECT yields its own name.
    return unqualifiedName(metaObject());
}

void TappableNibLoadingView::ensureLoaded()
{
    if (loaded_)
        return;
    loaded_ = true;
    didLoadFromNib();
    adaptiveTypeObservation_ = VeskKitCore::observeContentSizeCategory(this, [this] { updateAdaptiveType(); });
}

bool TappableNibLoadingView::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        ensureLoaded();
    return TappableView::event(event);
}

} // namespace VeskKit
