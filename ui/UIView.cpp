/*
 * Keeps view values such as alpha, the hidden flag and the background in dynamic properties, so
 * that plain widgets can carry them without a common base class. Alpha changes either take effect
 * at once or, inside animate(), become fades in the group of the current transaction. Both ways
 * end in applyShownAlpha(), which turns a value into visibility and an opacity effect. The stored
 * alpha is the target, while the widget's own state tells what is shown at the moment.
 */
#include "ui/UIView.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace zv::uiview {

namespace {

// Dynamic properties that carry the view values on any widget.
constexpr const char* kContentMode = "zvContentMode";
constexpr const char* kAlpha = "zvAlpha";
constexpr const char* kHidden = "zvHidden";
constexpr const char* kBackground = "zvBackgroundColor";
constexpr const char* kClips = "zvClipsToBounds";
constexpr const char* kCornerRadius = "zvCornerRadius";
constexpr const char* kFade = "zvFade";

// The transaction animate() is collecting alpha changes into; null outside animate().
struct Transaction {
    double durationSeconds = 0;
    QParallelAnimationGroup* group = nullptr;
};
// Points at a local variable of the running animate() call, so it must not be kept beyond the
// changes callback.
Transaction* gTransaction = nullptr;

// What is drawn: the opacity effect only between 0 and 1, hidden at 0 or when hidden.
void applyShownAlpha(QWidget& view, double shown) {
    const bool hiddenFlag = view.property(kHidden).toBool();
    const bool visible = !hiddenFlag && shown > 0;
    if (shown > 0 && shown < 1) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(&view);
            view.setGraphicsEffect(effect);
        }
        effect->setOpacity(shown);
    } else if (view.graphicsEffect()) {
        view.setGraphicsEffect(nullptr);
    }
    // isVisibleTo() ignores whether the parent itself is shown, so a widget in a closed window is
    // still judged by its own state.
    if (view.isVisibleTo(view.parentWidget()) != visible) view.setVisible(visible);
}

// A fade that is no longer the widget's own runs on with its group (whose completion still
// runs) but no longer touches the widget.
void stopFade(QWidget& view) { view.setProperty(kFade, QVariant()); }

// Reads what is on screen rather than the stored target, so a new fade takes over where the old
// one stands: interrupted at 0.4, it starts from 0.4.
double shownAlphaOf(const QWidget& view) {
    if (!view.isVisibleTo(view.parentWidget())) return 0;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect()))
        return effect->opacity();
    return 1;
}

}  // namespace

ContentMode contentMode(const QWidget& view) {
    const QVariant stored = view.property(kContentMode);
    if (!stored.isValid()) return ContentMode::scaleAspectFit;
    const int mode = stored.toInt();
    // A stored centre mode fails this test and reads back as scaleAspectFit.
    if (mode == 0 || mode == 2) return ContentMode(mode);
    return ContentMode::scaleAspectFit;
}

void setContentMode(QWidget& view, ContentMode mode) {
    switch (mode) {
        case ContentMode::scaleToFill:
        case ContentMode::scaleAspectFit:
        case ContentMode::scaleAspectFill:
        case ContentMode::center:
            view.setProperty(kContentMode, int(mode));
            view.update();
            break;
        default:
            break;  // no layout for the others: the mode stays as it was
    }
}

// The conversion to QRectF keeps halves: a frame 5 wide at x = 0 has its centre at 2.5, where
// QRect would give 2.
QPointF center(const QWidget& view) { return QRectF(view.geometry()).center(); }

double alpha(const QWidget& view) {
    const QVariant stored = view.property(kAlpha);
    return stored.isValid() ? stored.toDouble() : 1.0;
}

void setAlpha(QWidget& view, double value) {
    value = std::clamp(value, 0.0, 1.0);
    view.setProperty(kAlpha, value);
    // Comes before the choice below, so an older fade cannot overwrite the new value even when
    // that value is applied at once.
    stopFade(view);
    // A hidden widget has nothing to fade, so its value is applied directly and adds no animation
    // to the group.
    if (!gTransaction || gTransaction->durationSeconds <= 0 || view.property(kHidden).toBool()) {
        applyShownAlpha(view, value);
        return;
    }
    const double from = shownAlphaOf(view);
    if (from == value) {
        applyShownAlpha(view, value);
        return;
    }
    auto* fade = new QVariantAnimation(gTransaction->group);
    fade->setDuration(int(gTransaction->durationSeconds * 1000));
    fade->setStartValue(from);
    fade->setEndValue(value);
    QPointer<QWidget> target(&view);
    QObject::connect(fade, &QVariantAnimation::valueChanged, fade,
                     [target, fade](const QVariant& shown) {
                         // Only the fade recorded on the widget may change it; one that was
                         // replaced finds another pointer or none. The QPointer covers a widget
                         // deleted during the fade.
                         if (target && qvariant_cast<QObject*>(target->property(kFade)) == fade)
                             applyShownAlpha(*target, shown.toDouble());
                     });
    view.setProperty(kFade, QVariant::fromValue<QObject*>(fade));
    gTransaction->group->addAnimation(fade);
}

bool isHidden(const QWidget& view) { return view.property(kHidden).toBool(); }

void setHidden(QWidget& view, bool hidden) {
    view.setProperty(kHidden, hidden);
    if (hidden) stopFade(view);
    // Showing again goes straight to the stored alpha, even inside animate(): hiding a widget at
    // 0.5 and showing it brings back 0.5 without a fade.
    applyShownAlpha(view, alpha(view));
}

std::optional<QColor> backgroundColor(const QWidget& view) {
    const QVariant stored = view.property(kBackground);
    if (!stored.isValid()) return std::nullopt;
    return stored.value<QColor>();
}

void setBackgroundColor(QWidget& view, std::optional<QColor> colour) {
    // An invalid QVariant removes the dynamic property, which backgroundColor() then reports as no
    // colour.
    view.setProperty(kBackground, colour ? QVariant(*colour) : QVariant());
    view.update();
}

bool clipsToBounds(const QWidget& view) { return view.property(kClips).toBool(); }

void setClipsToBounds(QWidget& view, bool clips) { view.setProperty(kClips, clips); }

double cornerRadius(const QWidget& view) { return view.property(kCornerRadius).toDouble(); }

void setCornerRadius(QWidget& view, double radius) {
    view.setProperty(kCornerRadius, radius);
    view.update();
}

void animate(double durationSeconds, const std::function<void()>& changes,
             std::function<void()> completion) {
    Transaction transaction{durationSeconds, new QParallelAnimationGroup};
    // Nested calls each collect into their own group with their own duration. The outer
    // transaction is restored before the group starts or a completion runs, so changes made in a
    // completion do not join this group.
    Transaction* outer = gTransaction;
    gTransaction = &transaction;
    if (changes) changes();
    gTransaction = outer;
    QParallelAnimationGroup* group = transaction.group;
    // Without fades the group would have nothing to wait for, so it is dropped and the completion
    // runs before animate() returns.
    if (group->animationCount() == 0) {
        delete group;
        if (completion) completion();
        return;
    }
    // Finished or stopped (a later fade of the same widgets replaced these), the completion
    // runs once and the group goes.
    auto done = std::make_shared<bool>(false);
    QObject::connect(group, &QAbstractAnimation::finished, group,
                     [group, done, completion = std::move(completion)] {
                         if (*done) return;
                         *done = true;
                         // The group has no parent and is still emitting its signal here, so it is
                         // deleted later, from the event loop, together with its fades.
                         group->deleteLater();
                         if (completion) completion();
                     });
    group->start();
}

}  // namespace zv::uiview
