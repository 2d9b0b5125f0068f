#pragma once
// The key bindings file, ~/.config/ZorvanViewer/input.conf (XDG_CONFIG_HOME honoured), written as
// mpv's input.conf is, so that a user's habits carry over:
//
//   # a comment
//   RIGHT seek 10             a key, then the command and its arguments
//   Ctrl+o open-file          modifiers: Shift+ Ctrl+ Alt+ Meta+
//   N {picture} playlist-next a section after the key: this window kind only (movie, picture)
//   x ignore                  the key does nothing any more
//
// Keys are single characters ("m", "M" is Shift+m, "+", "?") or mpv's names (SPACE, RIGHT, LEFT,
// UP, DOWN, ESC, ENTER, TAB, BS, DEL, INS, HOME, END, PGUP, PGDWN, F1-F24, KP0-KP9, SHARP for
// "#", NEXT, PREV, PLAY, PAUSE, PLAYPAUSE, STOP, MUTE, VOLUME_UP, VOLUME_DOWN); names are read
// without regard to case. Whether a command exists is for the command tables to say
// (CommandTable::check); this reads the form only.
//
// Threads: any; plain values.
#include <QKeyCombination>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QKeyEvent;

namespace zv {

// A command as written: its words, the first ones naming it ("seek", "cycle pause"), the rest
// its arguments. Quotes group words ("set title \"a b\"").
struct CommandLine {
    QStringList words;
    static CommandLine parse(const QString& text);
    QString text() const { return words.join(QLatin1Char(' ')); }
    bool isEmpty() const { return words.isEmpty(); }
};

// One binding line of the file.
struct InputBinding {
    QString key;      // canonical key name (canonicalKeyName)
    QString section;  // "movie", "picture"; empty: every window kind
    CommandLine command;
    int line = 0;  // 1-based line number in the file
    QString text;  // the line as written
};

// A line that is left out, and why (shown to the user with its number).
struct InputConfError {
    int line = 0;
    QString text;  // the line as written
};

struct InputConf {
    std::vector<InputBinding> bindings;
    std::vector<InputConfError> errors;  // lines of a form that does not parse

    static InputConf parse(const QString& text);
    // The file at `path`; empty (no bindings, no errors) when there is none.
    static InputConf read(const QString& path);
    // Where the user's file is: $XDG_CONFIG_HOME (else ~/.config)/ZorvanViewer/input.conf.
    static QString userPath();
};

// "Ctrl+Shift+RIGHT" → the one spelling every lookup uses: modifiers in the order Ctrl, Alt,
// Meta, Shift, named keys upper case, Shift folded into a character ("Shift+a" is "A").
// Nothing when it names no key.
std::optional<QString> canonicalKeyName(const QString& name);
// The canonical names a key press answers to, the most exact first (a keypad digit: "KP1",
// then "1"; Shift with a named key: "Shift+RIGHT", then "RIGHT"). Empty for a lone modifier.
QStringList keyNamesOf(const QKeyEvent& event);
// A number as the commands take it: "10", "-0.05", "+2", and mpv's ratios ("1/1.1").
std::optional<double> parseCommandNumber(const QString& text);

}  // namespace zv
