#pragma once

#include "TolvaUI/Cells/ActionButtonPress.h"
#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/RowAppearance.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include "VeskKitCore/Graphics/TypeStyle.h"

#include <QFont>
#include <QPointer>
#include <QStyledItemDelegate>

namespace Tolva {

class NowPlayingAnimator;
class SpinnerTurns;

// Where the parts of one row go, in the view's coordinates.
struct RowGeometry {
    QRectF container;
    QRectF image;       // empty for rows without artwork
    QRectF leadingText; // the track number of album songs
    QRectF text;        // title and subtitle
    QRectF badges;
    QRectF trailingText; // the duration of album songs
    QRectF button;      // the action button's frame (the now-playing indicator takes its place)
    QRectF chevron;
};

// The library row: a rounded container coloured by selection, focus and the focus column, a title and a
// subtitle, like/skip/check badges, an action button, and a loading state. Subclasses add artwork and
// their own parts. States come from the model (CellRoles); the view's selection and focus come from the
// style option. Paints on the GUI thread only.
class LibraryRowDelegate : public QStyledItemDelegate, public CustomThemable {
    Q_OBJECT
public:
    explicit LibraryRowDelegate(QObject* parent = nullptr);
    ~LibraryRowDelegate() override;

    // The Themable step: the next paint reads the new theme; owners repaint their views.
    void themeDidChange() override {}

    bool isFocusColumnActive() const { return focusColumnActive_; }
    void setFocusColumnActive(bool active) { focusColumnActive_ = active; }
    void setNowPlayingAnimator(NowPlayingAnimator* animator);
    // Turns the spinners of waiting buttons and loading rows while any is drawn.
    const SpinnerTurns& spinners() const { return *spinners_; }

    const QFont& titleFont() const { return titleFont_; }
    void setTitleFont(const QFont& font) { titleFont_ = font; }
    const QFont& subtitleFont() const { return subtitleFont_; }
    void setSubtitleFont(const QFont& font) { subtitleFont_ = font; }
    void setPreferredTitleColor(std::optional<QColor> color) { preferredTitleColor_ = std::move(color); }
    void setPreferredSubtitleColor(std::optional<QColor> color) { preferredSubtitleColor_ = std::move(color); }
    void setPreferredBaseBackgroundColor(std::optional<QColor> color) { preferredBaseBackground_ = std::move(color); }
    void setPreferredAlternateBackgroundColor(std::optional<QColor> color) { preferredAlternateBackground_ = std::move(color); }
    double leftInset() const { return leftInset_; }
    void setLeftInset(double inset) { leftInset_ = inset; }
    double rightInset() const { return rightInset_; }
    void setRightInset(double inset) { rightInset_ = inset; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The parts of a row in the rectangle it is drawn in.
    virtual RowGeometry geometry(const QRectF& rect, const QModelIndex& index) const;
    // The colours of a row for the option's state and the model's data.
    RowColors colors(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // What assistive technology reads for a row.
    static QString accessibilityText(const QModelIndex& index);

    virtual double rowHeight() const;
    virtual double containerCornerRadius() const;
    // Neither disabled nor waiting for its action to end.
    static bool acceptsButtonTap(const QModelIndex& index);

Q_SIGNALS:
    // A click released on the action button of a row.
    void actionButtonTapped(const QModelIndex& index);

protected:
    // Re-reads the fonts for the user's text size.
    virtual void applyFonts();
    virtual RowState rowState(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    virtual bool showsActionButton(const QModelIndex& index) const;
    virtual bool showsSubtitle(const QModelIndex& index) const;
    virtual QString titleText(const QModelIndex& index) const;
    virtual QString subtitleText(const QModelIndex& index) const;
    virtual double imageSide() const { return 0.0; }
    virtual double trailingTextWidth() const { return 0.0; }
    virtual double leadingTextWidth() const { return 0.0; }
    virtual bool showsChevron(const QModelIndex&) const { return false; }
    // Steps of one paint, in order; the painter is saved around each.
    virtual void paintLeading(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                              const RowColors& colors) const;
    virtual void paintTexts(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                            const RowColors& colors) const;
    virtual void paintTrailing(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                               const RowColors& colors) const;
    // The now-playing frame in the button's place; answers whether one was drawn.
    bool paintNowPlaying(QPainter& painter, const QRectF& rect, const QModelIndex& index) const;
    void paintActionButtonOf(QPainter& painter, const QRectF& frame, const QModelIndex& index,
                             CellActionButton::VisualStyle style) const;

    const Theme theme() const { return effectiveTheme(); }

private:
    bool focusColumnActive_ = true;
    QFont titleFont_;
    QFont subtitleFont_;
    std::optional<QColor> preferredTitleColor_;
    std::optional<QColor> preferredSubtitleColor_;
    std::optional<QColor> preferredBaseBackground_;
    std::optional<QColor> preferredAlternateBackground_;
    double leftInset_ = 8.0;
    double rightInset_ = 8.0;
    ActionButtonPress press_;
    QPointer<NowPlayingAnimator> animator_;
    SpinnerTurns* spinners_;
    VeskKitCore::ScopedConnection contentSizeObservation_;

protected:
    void setFontsFromStyles(const VeskKitCore::TypeStyle& title, const VeskKitCore::TypeStyle& subtitle);
};

} // namespace Tolva
