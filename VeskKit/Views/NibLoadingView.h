#pragma once

#include "VeskKit/Views/TappableView.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <QPointer>
#include <QWidget>

namespace VeskKit {

// Views whose content lives in a view of its own, filling them: subclasses build into view() in their
// constructor. Before the view is first shown (or at ensureLoaded()) didLoadFromNib() runs once, then
// updateAdaptiveType() runs at once and again whenever the user's text size changes.
class NibLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit NibLoadingView(QWidget* parent = nullptr);

    QWidget* view() const { return view_; }
    // The class's own name, which names its layout.
    virtual QString nibName() const;
    void ensureLoaded();

protected:
    virtual void didLoadFromNib() {}
    virtual void updateAdaptiveType() {}
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> view_;
    bool loaded_ = false;
    VeskKitCore::ScopedConnection adaptiveTypeObservation_;
};

// The same content loading on a tappable view.
class TappableNibLoadingView : public TappableView {
    Q_OBJECT
public:
    explicit TappableNibLoadingView(QWidget* parent = nullptr);

    QWidget* view() const { return view_; }
    virtual QString nibName() const;
    void ensureLoaded();

protected:
    virtual void didLoadFromNib() {}
    virtual void updateAdaptiveType() {}
    bool event(QEvent* event) override;

private:
    QPointer<QWidget> view_;
    bool loaded_ = false;
    VeskKitCore::ScopedConnection adaptiveTypeObservation_;
};

} // namespace VeskKit
