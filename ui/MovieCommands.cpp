/*
 * Supplies the movie window's commands and their default key bindings. Each command joins a name,
 * an argument pattern and a function that words it for the user with a lambda that acts on the
 * view. MacVideoPlayerView adds these entries to its CommandTable with itself as target, then
 * binds the default keys; keys, buttons, the wheel and the desktop's media controls all run
 * command lines through that table. Describers and lambdas read arguments through the same small
 * helpers, so what is shown agrees with what is done. The entries hold no view state, so one list
 * serves every movie view.
 */
#include "ui/MovieCommands.h"

#include <QLocale>
#include <algorithm>

#include "ui/MacVideoPlayerView.h"
#include "ui/PlayerHost.h"
#include "ui/PlayerToolBar.h"
#include "ui/UIButton.h"
#include "ui/WindowCommands.h"

namespace zv {

namespace {

using Entries = std::vector<CommandTable::Entry<MacVideoPlayerView>>;

// True only for the exact word "yes"; a missing argument or another word counts as no.
bool yes(const QStringList& args, int at = 0) {
    return args.size() > at && args[at] == QLatin1String("yes");
}
// A missing argument, or one parseCommandNumber cannot read, becomes 0 instead of an error, so
// callers below need no check of their own. Ratios work too: "1/1.1" gives about 0.909.
double number(const QStringList& args, int at = 0) {
    return args.size() > at ? parseCommandNumber(args[at]).value_or(0) : 0;
}

// The sign chooses the wording and the number is shown without it: "seek -1 relative-percent"
// takes the seekBackPercent text with 1.
QString describeSeek(const QStringList& args) {
    const SeekArgs seek = SeekArgs::of(args);
    const QString amount = QLocale().toString(std::abs(seek.amount), 'g', 4);
    switch (seek.kind) {
        case SeekArgs::Kind::relative:
            return commandText(seek.amount < 0 ? "Command.seekBack" : "Command.seekForward")
                .arg(amount);
        case SeekArgs::Kind::relativePercent:
            return commandText(seek.amount < 0 ? "Command.seekBackPercent"
                                               : "Command.seekForwardPercent")
                .arg(amount);
        case SeekArgs::Kind::absolute:
            // Zero and negative positions both read as the start, which matches seekCommand: it
            // never lets a target fall below 0.
            if (seek.amount <= 0) return commandText("Command.seekToStart");
            // Six significant digits here instead of four, because positions in seconds grow long:
            // 12345 would lose its last digit at four.
            return commandText("Command.seekTo").arg(QLocale().toString(seek.amount, 'g', 6));
        case SeekArgs::Kind::absolutePercent:
            return commandText("Command.seekToPercent").arg(amount);
    }
    return {};
}

// Steps are fractions of full volume, so 0.05 is shown as 5.
QString describeVolumeStep(const QStringList& args) {
    const double step = number(args);
    const QString percent = QLocale().toString(std::abs(step) * 100, 'g', 3);
    return commandText(step < 0 ? "Command.volumeDown" : "Command.volumeUp").arg(percent);
}

// A negative step shows the subtitles earlier: "add sub-delay -0.1" takes the subtitlesEarlier
// text with 0.1.
QString describeSubtitleDelay(const QStringList& args) {
    const double step = number(args);
    return commandText(step < 0 ? "Command.subtitlesEarlier" : "Command.subtitlesLater")
        .arg(QLocale().toString(std::abs(step), 'g', 3));
}

// A track command's number; 0 for "no".
int trackNumber(const QStringList& args) { return args.isEmpty() ? 0 : args[0].toInt(); }

// The media type is a template parameter so that each instantiation takes the arguments alone, the
// shape the entries need for a describer.
template <MediaType type>
QString describeTrack(const QStringList& args) {
    const int number = trackNumber(args);
    if (number == 0) return commandText("Command.subtitlesOff");
    return commandText(type == MediaType::audio ? "Command.audioTrack" : "Command.subtitleTrack")
        .arg(number);
}

// Both keys name texts for commandText. The choice goes through yes(), as the matching lambdas do,
// so a word other than "yes" takes noKey in the text and false in the action.
QString describeYesNo(const QStringList& args, const char* yesKey, const char* noKey) {
    return commandText(yes(args) ? yesKey : noKey);
}

// Own entries of the movie window; the window commands (windowCommands) come after them.
Entries ownCommands() {
    using V = MacVideoPlayerView;
    // A lambda receives only the words after the command's name: for "set volume 0.5" the first
    // argument is "0.5". The pattern letter has to fit the helper that reads the argument: "n"
    // goes with number(), "b" with yes(), "t" with trackNumber(). Command names are also written
    // out in movieDefaultKeys and in MacVideoPlayerView's run() calls, so renaming one means
    // changing those strings as well.
    return {
        {{"cycle pause", "", describeAs("Command.playPause"), false},
         [](V& v, const QStringList&) { v.togglePause(); }},
        {{"set pause", "b",
          [](const QStringList& a) { return describeYesNo(a, "Command.pause", "Command.play"); },
          false},
         [](V& v, const QStringList& a) { v.setPaused(yes(a)); }},
        {{"seek", "ns", describeSeek},
         [](V& v, const QStringList& a) { v.seekCommand(SeekArgs::of(a)); }},
        {{"add volume", "n", describeVolumeStep},
         [](V& v, const QStringList& a) { v.changeVolume(float(number(a))); }},
        {{"set volume", "n", describeWithNumber("Command.volumeSet")},
         [](V& v, const QStringList& a) { v.setVolume(float(number(a))); }},
        {{"cycle mute", "", describeAs("Command.mute"), false},
         [](V& v, const QStringList&) { v.playerLayer().setMuted(!v.playerLayer().isMuted()); }},
        {{"set mute", "b",
          [](const QStringList& a) {
              return describeYesNo(a, "Command.muteOn", "Command.muteOff");
          },
          false},
         [](V& v, const QStringList& a) { v.playerLayer().setMuted(yes(a)); }},
        {{"add speed", "n", describeWithNumber("Command.speedAdd")},
         [](V& v, const QStringList& a) {
             // The step starts from the player's own rate, and setRate then clamps the sum: 0.5
             // added at 3.8 ends at 4, not 4.3. Without a player there is no rate to start from,
             // so the normal rate is passed on.
             v.setRate(v.playerLayer().player()
                           ? v.playerLayer().player()->playbackRate() + float(number(a))
                           : 1.0f);
         }},
        {{"multiply speed", "n", describeWithNumber("Command.speedMultiply")},
         [](V& v, const QStringList& a) {
             // A factor may be a ratio: at rate 2, "1/1.1" gives about 1.82. A factor of 0 ends at
             // the lowest rate, 0.25, through the clamp in setRate.
             v.setRate(v.playerLayer().player()
                           ? v.playerLayer().player()->playbackRate() * float(number(a))
                           : 1.0f);
         }},
        {{"set speed", "n", describeWithNumber("Command.speedSet")},
         [](V& v, const QStringList& a) { v.setRate(float(number(a))); }},
        {{"frame-step", "", describeAs("Command.frameStep")},
         [](V& v, const QStringList&) { v.stepFrame(1); }},
        {{"frame-back-step", "", describeAs("Command.frameBackStep")},
         [](V& v, const QStringList&) { v.stepFrame(-1); }},
        {{"add chapter", "n",
          [](const QStringList& a) {
              return commandText(number(a) < 0 ? "Command.chapterPrevious" : "Command.chapterNext");
          }},
         [](V& v, const QStringList& a) {
             // The sign alone picks the direction, and zero counts as forward, as in the
             // description above.
             if (number(a) < 0)
                 v.previousChapter();
             else
                 v.nextChapter();
         }},
        {{"ab-loop", "", describeAs("Command.abLoop"), false},
         [](V& v, const QStringList&) { v.setLoopPoint(); }},
        {{"save-part", "", describeAs("Command.savePart"), false},
         [](V& v, const QStringList&) { v.saveLoopPart(); }},
        // The next of the steps users know (0.25, 0.5, ... 2, 3, 4) up or down.
        {{"speed-step", "n",
          [](const QStringList& a) {
              // Only the sign is read, here and in the lambda: stepRate gets a direction, -1 or 1,
              // not an amount of speed.
              return commandText(number(a) < 0 ? "Command.speedSlower" : "Command.speedFaster");
          }},
         [](V& v, const QStringList& a) { v.stepRate(number(a) < 0 ? -1 : 1); }},
        {{"set aid", "t", describeTrack<MediaType::audio>, false},
         [](V& v, const QStringList& a) { v.selectTrack(MediaType::audio, trackNumber(a)); }},
        {{"set sid", "t", describeTrack<MediaType::subtitle>, false},
         [](V& v, const QStringList& a) { v.selectTrack(MediaType::subtitle, trackNumber(a)); }},
        {{"cycle audio", "", describeAs("Command.audio"), false},
         [](V& v, const QStringList&) { v.cycleAudio(); }},
        {{"cycle sub", "", describeAs("Command.subtitles"), false},
         [](V& v, const QStringList&) { v.cycleSubtitles(); }},
        {{"cycle sub-visibility", "", describeAs("Command.subtitlesShown"), false},
         [](V& v, const QStringList&) { v.toggleSubtitles(); }},
        {{"add sub-delay", "n", describeSubtitleDelay},
         [](V& v, const QStringList& a) { v.changeSubtitleDelay(number(a)); }},
        {{"set sub-delay", "n", describeWithNumber("Command.subtitleDelaySet")},
         [](V& v, const QStringList& a) {
             // The view takes subtitle delays as changes, so the wanted value is turned into a
             // difference: with 0.3 set, "set sub-delay 0.1" passes -0.2. Without a player there
             // is no current delay to subtract, and nothing happens.
             const auto& player = v.playerLayer().player();
             if (player) v.changeSubtitleDelay(number(a) - player->subtitleDelay());
         }},
        {{"cycle fullscreen", "", describeAs("Command.fullScreen"), false},
         [](V& v, const QStringList&) { v.toggleFullScreenCommand(); }},
        {{"set fullscreen", "b",
          [](const QStringList& a) {
              return describeYesNo(a, "Command.fullScreenOn", "Command.fullScreenOff");
          },
          false},
         [](V& v, const QStringList& a) { v.setFullScreen(yes(a)); }},
        // In 360° and VR: the sphere closer or farther.
        {{"zoom-in", "", describeAs("Command.zoomSphereIn")},
         [](V& v, const QStringList&) { v.playerLayer().zoomView(1); }},
        {{"zoom-out", "", describeAs("Command.zoomSphereOut")},
         [](V& v, const QStringList&) { v.playerLayer().zoomView(-1); }},
        {{"open-file", "", describeAs("Command.open"), false},
         [](V& v, const QStringList&) { v.openFileCommand(); }},
        {{"save-movie", "", describeAs("Command.saveMovie"), false},
         [](V& v, const QStringList&) { v.saveMovieCommand(); }},
        {{kStatisticsCommand, "", describeAs("Command.statistics"), false},
         [](V& v, const QStringList&) { PlayerHost::shared().toggleStatistics(v); }},
    };
}

}  // namespace

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid for every view that uses it.
const std::vector<CommandTable::Entry<MacVideoPlayerView>>& movieCommands() {
    static const Entries entries = [] {
        Entries all = ownCommands();
        for (auto& entry : windowCommands<MacVideoPlayerView>()) all.push_back(entry);
        return all;
    }();
    return entries;
}

// Written in the form of input.conf. "#" would start a comment there, hence SHARP, and letter case
// matters: n moves in the playlist, while N, which is Shift+n, moves by chapter.
const QString& movieDefaultKeys() {
    // The raw string ends with a line break after the last binding; without it the first line of
    // kWindowKeys would run on from "save-part".
    static const QString keys = QStringLiteral(R"(
SPACE cycle pause
RIGHT seek 1 relative-percent
LEFT seek -1 relative-percent
HOME seek 0 absolute
UP add volume 0.05
DOWN add volume -0.05
m cycle mute
SHARP cycle audio
j cycle sub
v cycle sub-visibility
z add sub-delay -0.1
x add sub-delay 0.1
f cycle fullscreen
ESC set fullscreen no
+ zoom-in
= zoom-in
- zoom-out
n playlist-next
PGDWN playlist-next
NEXT playlist-next
p playlist-prev
PGUP playlist-prev
PREV playlist-prev
i script-binding stats/display-stats-toggle
] speed-step 1
[ speed-step -1
BS set speed 1
. frame-step
, frame-back-step
N add chapter 1
P add chapter -1
l ab-loop
Ctrl+S save-part
)") + QString::fromLatin1(kWindowKeys);
    return keys;
}

}  // namespace zv
