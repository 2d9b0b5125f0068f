#pragma once
// The commands of one window kind (the movie window, the picture window) and the keys that run
// them. Every action a key, a button, the wheel, a menu or the desktop's media controls cause in
// that window is one named command here, with its arguments in mpv's form ("seek 10",
// "cycle pause", "add volume 0.05"); keys, buttons and the rest run the commands by name, and a
// command acts on the player's (or the picture's) own state, never on a widget's value.
//
// Adding a command is one entry in its window kind's list plus its handler:
//
//   // ui/MovieCommands.cpp, ownCommands():
//   {{"frame-step", "", describeAs(kFrameStepText)},
//    [](MacVideoPlayerView& v, const QStringList&) { v.stepFrame(1); }},
//
// with its text (here "Command.frameStep") in both .ts files, and, to give it a key, one line in
// the same file's default keys (". frame-step"). The overlay of shortcuts (? and F1) lists it
// from then on, in the user's language; the user's input.conf (InputConf) can bind it to any
// key. The picture window's list is app/PictureCommands.cpp; commands of every window kind are
// in ui/WindowCommands.h.
//
// An entry's name is one or more words ("seek", "cycle pause"): a command line runs the entry
// whose name is the longest run of its first words, the words after it are the arguments. What
// an entry takes is written one letter an argument:
//   n  a number (mpv's ratios too: "1/1.1")      N  the same, may be left out
//   s  a seek's kind, may be left out: relative (the default), absolute, relative-percent,
//      absolute-percent, each optionally with "+exact" or "+keyframes" (read and ignored)
//   b  yes or no                                  B  the same, may be left out
//   t  a track: its number from 1, or "no" (none)
// A line with other arguments is no command of this table (check() says why).
//
// Threads: main thread only, like the widgets the handlers act on.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/InputConf.h"

class QKeyEvent;

namespace zv {

class CommandTable {
  public:
    // How the overlay says what a command line does, in the user's language.
    using Describe = std::function<QString(const QStringList& args)>;

    struct Spec {
        QString name;  // "seek", "cycle pause"
        QString args;  // one letter an argument, see above
        Describe describe;
        // A key held down runs it again (seeks, volume); toggles run once per press.
        bool repeats = true;
    };
    template <class Context>
    struct Entry {
        Spec spec;
        void (*run)(Context& context, const QStringList& args);
    };

    // One row of the shortcuts overlay.
    struct Shortcut {
        QString key;  // as input.conf spells it
        QString command;
        QString description;
    };

    // `section`: the window kind a user's line may name ("movie", "picture").
    explicit CommandTable(QString section);

    const QString& section() const { return section_; }

    template <class Context>
    void add(const std::vector<Entry<Context>>& entries, Context& context) {
        for (const auto& entry : entries) {
            auto run = entry.run;
            Context* target = &context;
            addOne(entry.spec, [run, target](const QStringList& args) { run(*target, args); });
        }
    }
    template <class Context>
    static std::vector<Spec> specsOf(const std::vector<Entry<Context>>& entries) {
        std::vector<Spec> specs;
        for (const auto& entry : entries) specs.push_back(entry.spec);
        return specs;
    }

    // Binds the keys of `conf` (input.conf form) whose commands this table has; the default
    // keys of a window kind are given this way. Lines for another section are passed over.
    void bind(const InputConf& conf);
    void bindDefaults(const QString& confText) { bind(InputConf::parse(confText)); }
    // The command line bound to the canonical key name `key`, if any.
    std::optional<CommandLine> binding(const QString& key) const;

    // Why `line` is no command of `specs` (empty when it is one). "ignore" is one.
    static QString check(const std::vector<Spec>& specs, const CommandLine& line);
    QString check(const CommandLine& line) const;

    // Runs `line`; false when it is no command of this table.
    bool run(const CommandLine& line);
    bool run(const QString& text) { return run(CommandLine::parse(text)); }
    // The key handler of the window: runs what the key is bound to; false when it is bound to
    // nothing (the event then goes on to the window's other widgets).
    bool keyPressed(const QKeyEvent& event);

    // Told of every command run, after it ran (a window that hides a note when the user seeks).
    void setObserver(std::function<void(const CommandLine&)> observer) {
        observer_ = std::move(observer);
    }

    // What every bound key does now, in the order of the commands' entries.
    std::vector<Shortcut> shortcuts() const;

  private:
    struct Bound {
        Spec spec;
        std::function<void(const QStringList&)> run;
    };
    void addOne(Spec spec, std::function<void(const QStringList&)> run);
    // The entry `line` names and where its arguments start; none when it names none.
    static std::optional<std::pair<size_t, qsizetype>> find(const std::vector<Spec>& specs,
                                                            const CommandLine& line);
    std::vector<Spec> specs() const;

    QString section_;
    std::vector<Bound> commands_;
    std::map<QString, CommandLine> keys_;  // canonical key name → command; "ignore" unbinds
    std::function<void(const CommandLine&)> observer_;
};

// What the words of a seek command say: the target and its kind.
struct SeekArgs {
    double amount = 0;
    enum class Kind { relative, absolute, relativePercent, absolutePercent } kind = Kind::relative;
    static SeekArgs of(const QStringList& args);
};

}  // namespace zv
