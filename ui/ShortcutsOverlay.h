#pragma once
// The list of shortcuts over a window (? and F1): every key bound now and what it does, read
// from the window's CommandTable, so a command added to the table or a key the user bound in
// input.conf shows at once. Keys are spelt as input.conf spells them; the texts are in the
// user's language. A click, or its key again, takes it away.
//
// It is a plain hidden child widget while not shown, so over a film the picture keeps its fast
// way to the screen; shown, it goes through the widget overlay like the other controls.
//
// Threads: main thread only.
#include <QWidget>

#include "ui/CommandTable.h"

class QLabel;

namespace zv {

class ShortcutsOverlay : public QWidget {
    Q_OBJECT
  public:
    explicit ShortcutsOverlay(QWidget* over);

    // Shows the overlay over `over` with what `table` binds, or hides the one shown there.
    static void toggle(QWidget& over, const CommandTable& table);
    // The overlay shown over `over`; null when none is shown.
    static ShortcutsOverlay* shownOver(const QWidget& over);

    // The text shown: a heading, then a line a command with its keys.
    QString text() const;
    void setShortcuts(const std::vector<CommandTable::Shortcut>& shortcuts);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();

    QLabel* label_;
};

}  // namespace zv
