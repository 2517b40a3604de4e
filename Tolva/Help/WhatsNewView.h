#pragma once

#include "Tolva/Common/TolvaModalViewController.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Tolva {

// The panel of what is new in the release: a title naming the release, its number dimmed, and three
// feature rows, each a symbol, a short title and a paragraph, in white on a dark panel. It is shown in the
// program's card modal, whose own Done closes it; it has no control of its own. GUI thread.
class WhatsNewView : public QWidget {
    Q_OBJECT
public:
    // The release the panel describes, fixed in the program.
    static inline const QString release = QStringLiteral("6.3");
    static constexpr int featureCount = 3;

    explicit WhatsNewView(QWidget* parent = nullptr);

    // The title as rich text from the formatted title: the first occurrence of the release dimmed.
    static QString titleMarkup(const QString& formatted);

    TolvaModalViewController* modalController() const { return modal_; }
    // Storing a card also makes its controls white.
    void setModalController(TolvaModalViewController* modal);

    QLabel* titleLabel() const { return title_; }
    QLabel* secondTitleLabel() const { return secondTitle_; }
    QVBoxLayout* featuresLayout() const { return features_; }
    // The feature rows' titles, in order.
    QStringList featureTitles() const;

    // Presents the panel in a card over the key window; the card closes with its Done.
    static TolvaModalViewController* present();

protected:
    // The rows are made again whenever the panel is put into another parent.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildFeatures();
    void applyTypeStyles();

    QPointer<TolvaModalViewController> modal_;
    QLabel* title_;
    QLabel* secondTitle_;
    QVBoxLayout* features_;
};

} // namespace Tolva
