#pragma once
// What the player views need from the application and cannot reach themselves: saving the
// movie, browsing to another file, full screen, starting the movie again after its end, telling
// the user about a failed file, and the application's texts. ui/ never includes app/; the
// application installs its PlayerHost once at start-up with setShared(), and tests install a
// fake. Until one is installed, shared() answers with this base class, whose defaults do the
// least harmful thing (no saving, no browsing, full screen on the view's own window, no
// restart, errors dropped, keys for texts).
//
// Threads: main thread only, like the views that call it.
#include <memory>
#include <optional>
#include <string>

#include "engine/model/MediaType.h"
#include "engine/model/OrvPlayerErrorCode.h"

class QWidget;

namespace zv {

class PlayerView;
class VideoPlayerView;

class PlayerHost {
  public:
    virtual ~PlayerHost() = default;

    // The process-wide host; never null (the defaults below when none is installed).
    static PlayerHost& shared();
    // Installs the application's host; null goes back to the defaults.
    static void setShared(std::shared_ptr<PlayerHost> host);

    // --- saving (the toolbar's down button) ---
    // A movie save is running; the down button then only shows the "file.save" message.
    virtual bool isMovieFileSaving() const { return false; }
    // Saves a copy of the shown movie; the view has paused the player before.
    virtual void saveMovie(VideoPlayerView& view) { (void)view; }
    // "Save this part…": saves the part of the shown movie between two of its times as a new
    // file; the view has paused the player before.
    virtual void saveMoviePart(VideoPlayerView& view, double startSeconds, double endSeconds) {
        (void)view;
        (void)startSeconds;
        (void)endSeconds;
    }
    // A save panel preset to `defaultName`; the chosen path, or none when cancelled.
    virtual std::optional<std::string> chooseSaveUrl(VideoPlayerView& view,
                                                     const std::string& defaultName) {
        (void)view;
        (void)defaultName;
        return std::nullopt;
    }

    // --- the other buttons and keys ---
    // The browser button, after the view paused: choose another file and open it. True when a
    // file was opened (the view may be gone then); false when nothing was (the panel was
    // cancelled), and the view lets a film that was playing go on.
    virtual bool browse(VideoPlayerView& view) {
        (void)view;
        return false;
    }
    // The fullscreen button, "f" and double-click. The default toggles `window` itself.
    virtual void toggleFullScreen(QWidget& window);
    // Escape; the default leaves full screen when `window` is in it.
    virtual void exitFullScreen(QWidget& window);

    // --- the window's commands (CommandTable: playlist-next, close-window, quit, ...) ---
    // The next and previous file of the list the window shows; false at either end (the
    // default: there is no list).
    virtual bool openNext() { return false; }
    virtual bool openPrevious() { return false; }
    // The window `view` is in closes; the default closes it.
    virtual void closeWindow(QWidget& view);
    // The application ends: the default closes every window (which may still ask).
    virtual void quit();
    // The playback figures of the movie window `view` is in, shown or hidden; the default has
    // none.
    virtual void toggleStatistics(QWidget& view) { (void)view; }

    // --- the end of playback ---
    // "FinishNotify" after the media played to its end: start it again from the beginning
    // (the movie window loads its saved URL once more, keeping the window's size).
    virtual void restartAfterEnd(PlayerView& view) { (void)view; }
    // True while the current load is such a restart: the view then keeps the window's size.
    virtual bool isReplaying() const { return false; }
    // True when the view is not to fit the window to the movie it opens: a restart, or a movie
    // that took another window kind's place as it is.
    virtual bool keepsWindow() const { return isReplaying(); }
    // The player failed (the view keeps its controls and offers play again); the application
    // tells the user why. `error` may be null when the player gave no reason.
    virtual void reportPlayerError(PlayerView& view, const ErrorPtr& error) {
        (void)view;
        (void)error;
    }

    // The stream of `type` does not play (no decoder for it, or it failed) while the rest of the
    // film plays on; the application tells the user what is missing.
    virtual void reportTrackFailure(PlayerView& view, MediaType type, const ErrorPtr& error) {
        (void)view;
        (void)type;
        (void)error;
    }

    // --- texts and messages ---
    // The display text of a localisation key such as "file.save"; the default asks
    // LocalizedStrings (the key itself until the application installs its tables).
    virtual std::string localizedString(const std::string& key);
    // A modal message with one button; the default shows nothing.
    virtual void showMessage(const std::string& text) { (void)text; }
};

}  // namespace zv
