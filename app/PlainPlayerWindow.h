#pragma once
// The first use of the player: a plain window whose only content is an OrvPlayerLayer playing
// one file. Space toggles play and pause; at the end it starts the file over.
#include <QWidget>
#include <memory>
#include <string>

namespace zv {

class OrvPlayerLayer;

class PlainPlayerWindow : public QWidget {
    Q_OBJECT

  public:
    explicit PlainPlayerWindow(const std::string& path, QWidget* parent = nullptr);
    ~PlainPlayerWindow() override;

    OrvPlayerLayer& layer() { return *layer_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    OrvPlayerLayer* layer_;  // child widget
};

}  // namespace zv
