#pragma once

#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaUI/Theme/Theme.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace Tolva {

// The head of the compact More screen: a rounded panel with an add-music button and About and Settings
// buttons, and the same About and Settings as two small bar buttons for the screen's navigation bar,
// made once. Each runs its menu command (import music, about, settings), named after it. GUI thread.
class CompactMoreTopBar : public QWidget, public Themable {
    Q_OBJECT
public:
    explicit CompactMoreTopBar(std::function<void(MenuCommand command)> perform, QWidget* parent = nullptr);

    static double panelCornerRadius(bool isDesktop) { return isDesktop ? 12.0 : 16.0; }
    static int barButtonWidth(bool isDesktop) { return isDesktop ? 36 : 44; }

    QPushButton* addMusicButton() const { return addMusic_; }
    QToolButton* infoButton() const { return info_; }
    QToolButton* settingsButton() const { return settings_; }
    QLabel* versionLabel() const { return version_; }
    // About, then Settings; the same two on every call.
    const std::vector<QToolButton*>& navigationBarButtons();

    void themeDidChange() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeButton(const QString& symbol, const QString& name, MenuCommand command, int width,
                            QWidget* parent);

    std::function<void(MenuCommand)> perform_;
    QPushButton* addMusic_;
    QToolButton* info_;
    QToolButton* settings_;
    QLabel* version_;
    std::vector<QToolButton*> barButtons_;
};

} // namespace Tolva
