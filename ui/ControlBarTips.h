#pragma once
// The tooltips of the movie window's control bar: each button names what it does and the keys
// that do the same, as the window's command table binds them now (the defaults, then the user's
// input.conf), so a key bound elsewhere shows where it is bound. A button whose command has no
// key names its action alone; the speed, view and track entries add the keys of their commands
// ("] Faster"), one a line.
//
// The texts are made again whenever a tooltip is about to show, so they follow a binding made
// after the window was built.
//
// Threads: main thread only.
#include <QObject>
#include <QString>

class QWidget;

namespace zv {

class CommandTable;
class VideoPlayerView;

class ControlBarTips : public QObject {
    Q_OBJECT
  public:
    // Watches the buttons of `view`'s control bar (and its centre button); `commands` is the
    // window's table and outlives this object (both belong to the view).
    ControlBarTips(VideoPlayerView& view, const CommandTable& commands);

    // Writes every button's tooltip from the table as it binds now.
    void refresh();

    // The keys bound to exactly `commandLine` ("cycle pause"), as input.conf spells them,
    // joined by ", "; empty when none is.
    static QString keysOf(const CommandTable& commands, const QString& commandLine);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    VideoPlayerView& view_;
    const CommandTable& commands_;
};

}  // namespace zv
