#pragma once
// A flat button with an image, a title and a title colour per control state, and target/action
// pairs per control event. What it shows follows its selected and enabled flags (Refresh): the
// entry for the new state replaces what is shown; a missing entry leaves it.
//
// A press (released over the button, as desktop buttons do) performs the action stored under
// event 1, or under event 4 when there is none; the pointer entering or leaving performs event 6.
// Actions run only while their target is alive.
//
// Threads: main thread only.
#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>
#include <map>

#include "ui/UIControl.h"
#include "ui/UIImage.h"

namespace zv {

class UIButton : public QPushButton {
    Q_OBJECT
  public:
    using Action = std::function<void(UIButton& sender)>;

    explicit UIButton(QWidget* parent = nullptr);
    UIButton(const QRect& frame, QWidget* parent);

    void setImage(const UIImage& image, State state);
    void setTitle(const QString& title, State state);
    void setTitleColor(const QColor& colour, State state);
    const std::map<State, UIImage>& images() const { return images_; }
    const std::map<State, QString>& titles() const { return titles_; }
    const std::map<State, QColor>& titleColors() const { return titleColors_; }

    // What the button shows now.
    const UIImage& shownImage() const { return shownImage_; }
    const QString& shownTitle() const { return shownTitle_; }

    // The number that says what the button stands for (PlayerButtonType's value).
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    // The enabled flag, then Refresh(normal or disabled).
    void setUIEnabled(bool enabled);

    // Colour the image is drawn in (icons are white shapes; a tint recolours them).
    void setTintColor(std::optional<QColor> colour);

    // One (target, action) per event; a new pair replaces the old one.
    void addTarget(QObject* target, Action action, ControlEvent event);
    void removeTarget(ControlEvent event);
    bool hasTarget(ControlEvent event) const;
    // Performs the pair stored under `event`, if its target is alive.
    void sendActions(ControlEvent event);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    struct TargetAction {
        QPointer<QObject> target;
        Action action;
    };
    void refresh(State state);
    void pressed();

    std::map<State, UIImage> images_;
    std::map<State, QString> titles_;
    std::map<State, QColor> titleColors_;
    std::map<ControlEvent, TargetAction> targetActions_;
    bool isSelected_ = false;
    int tag_ = 0;
    UIImage shownImage_;
    QString shownTitle_;
    std::optional<QColor> tintColor_;
};

}  // namespace zv
