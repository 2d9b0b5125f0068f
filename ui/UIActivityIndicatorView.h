#pragma once
// The loading indicator: a 110 x 110 translucent square with the "loading" image turning one
// full turn clockwise per second, endlessly, under the animation key "loading", and a progress
// label below it. startAnimating() replaces the animation under that key; stopAnimating()
// removes it.
//
// Threads: main thread only.
#include <QWidget>
#include <map>
#include <string>

#include "ui/LoadingIndector.h"
#include "ui/UIImage.h"

class QVariantAnimation;

namespace zv {

class UILabel;

class UIActivityIndicatorView : public QWidget, public LoadingIndector {
    Q_OBJECT
  public:
    static constexpr int kSide = 110;
    static constexpr double kTurnSeconds = 1.0;

    explicit UIActivityIndicatorView(const QRect& frame, QWidget* parent = nullptr);

    void startAnimating() override;
    void stopAnimating() override;

    QWidget* loadingView() const { return loadingView_; }
    UILabel* progressLabel() const { return progressLabel_; }
    double progress() const { return progress_; }
    void setProgress(double progress) { progress_ = progress; }

    // The animation stored under `key`, or null.
    QVariantAnimation* animation(const std::string& key) const;
    // The loading view's turn in degrees (0 to -360, clockwise).
    double rotationDegrees() const { return rotationDegrees_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class LoadingView;
    QWidget* loadingView_;
    UILabel* progressLabel_;
    double progress_ = 0;
    double rotationDegrees_ = 0;
    std::map<std::string, QVariantAnimation*> animations_;  // owned as QObject children
};

}  // namespace zv
