#pragma once

#include "TolvaUI/Cells/LibraryRowDelegate.h"


namespace Tolva {

// The forms of a playlist row, as flags under CellRoles::playlistForm.
struct PlaylistRowForm {
    enum Flag {
        notPlaylistFlag = 1,         // an entry that is not a playlist (special lists)
        addPlaylistActionFlag = 2,   // the row that creates a new playlist
        withoutNavigationFlag = 4,   // no chevron
        withoutPlayButtonFlag = 8,
        includesCheckmarkFlag = 16,  // a picker row
        checkmarkSelectedFlag = 32,
    };

    bool isPlaylist = true;
    bool isAddPlaylistAction = false;
    bool supportsNavigation = true;
    bool includesPlayButton = true;
    bool includesCheckmark = false;
    bool isCheckmarkSelected = false;
    bool hasIcon = false;

    // The effective form: an add action has neither chevron nor button, a picker or a non-playlist
    // entry no button.
    static PlaylistRowForm fromFlags(int flags, bool hasIcon);
};

// Where the texts and the icon of a playlist row go, so that every row of a list lines up.
struct PlaylistRowAlignment {
    double stackLeading = 0.0;
    double stackTrailing = 0.0;
    double titleSpacing = 0.0;
    double iconWidth = 0.0;
    double containerCornerRadius = 0.0;
    double insetReduction = 0.0;
};
PlaylistRowAlignment playlistRowAlignment(const PlaylistRowForm& form, bool desktop);

// The playlist row: a playlist with its play button and chevron, the new-playlist action, a picker row
// with a checkmark, or a special entry with an icon.
class PlaylistCellDelegate : public LibraryRowDelegate {
    Q_OBJECT
public:
    explicit PlaylistCellDelegate(QObject* parent = nullptr);
    ~PlaylistCellDelegate() override;

    RowGeometry geometry(const QRectF& rect, const QModelIndex& index) const override;

    // Any thread, when a row changes its form: every playlist list re-lays its rows out on the next turn,
    // once for a run of them. It is a signal of its own: the stores' save signal must not be raised by a
    // row's form.
    static void broadcastAlignmentChange();

    // The number of re-layouts this delegate made on the broadcast (tests and diagnostics).
    int alignmentPasses() const { return alignmentPasses_; }

protected:
    void applyFonts() override;
    RowState rowState(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool showsActionButton(const QModelIndex& index) const override;
    bool showsChevron(const QModelIndex& index) const override;
    bool showsSubtitle(const QModelIndex& index) const override;
    QString titleText(const QModelIndex& index) const override;
    double containerCornerRadiusFor(const QModelIndex& index) const;
    void paintLeading(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                      const RowColors& colors) const override;
    void paintTrailing(QPainter& painter, const RowGeometry& geometry, const QModelIndex& index,
                       const RowColors& colors) const override;

public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PlaylistRowForm form(const QModelIndex& index) const;
    bool isEmphasised(const QStyleOptionViewItem& option, const PlaylistRowForm& form) const;

    int alignmentPasses_ = 0;
};

} // namespace Tolva
