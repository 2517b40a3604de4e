#pragma once

#include "Tolva/Editor/MetadataRowProtocol.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Tolva {

// A form row of the editor: the field title on the left, the row's input on the right. A row is made
// for one field of one song set and dropped when the form is rebuilt. Main thread only.
class MetadataRow : public QWidget, public MetadataRowProtocol {
    Q_OBJECT
public:
    MetadataRow(Metadata::Field field, std::optional<QString> initialTextValue, QWidget* parent = nullptr);

    const Metadata::Field& field() const override { return field_; }
    std::optional<QString> currentValue() const override { return initialTextValue_; }
    bool isModified() const override { return false; }
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;
    void setModifiedStateChangeAction(ModifiedStateChange action) override { modifiedStateChangeAction_ = std::move(action); }

    // Whether one of the row's text inputs has the keyboard focus.
    bool isEditing() const { return editing_; }
    void setEditModeToggleAction(std::function<void(bool isEditing)> action) { editModeToggleAction_ = std::move(action); }

    const std::optional<QString>& initialTextValue() const { return initialTextValue_; }
    void setBottomText(const std::optional<QString>& text);

protected:
    // Lays the input out beside the title, above the bottom text, and follows its focus.
    // Inputs of their own width (numbers, the switch) keep to the left.
    void addInput(QWidget* input, Qt::Alignment alignment = {});
    void addTextInput(QWidget* input, Qt::Alignment alignment = {});
    // Tells the owner the modified state, with the state told last time.
    void reportModifiedState();
    // Each change is a change of the modified state (a switch flip).
    void reportFlip();
    virtual void applyEnabled(bool enabled);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEditing(bool editing);

    Metadata::Field field_;
    std::optional<QString> initialTextValue_;
    bool enabled_ = true;
    bool editing_ = false;
    bool lastModifiedNotifiedState_ = false;
    ModifiedStateChange modifiedStateChangeAction_;
    std::function<void(bool)> editModeToggleAction_;
    QLabel* titleLabel_;
    QLabel* bottomLabel_;
    QVBoxLayout* content_;
};

} // namespace Tolva
