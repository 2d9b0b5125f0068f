#pragma once
// The application delegate: opens what the user chooses in the one application window and holds
// what the windows share (the window, the movie being shown, the saving flag). Every window class
// reaches it as the process-wide AppDelegate::shared().
//
// Threads: main thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/AppWindow.h"
#include "app/ContentKind.h"

namespace zv {

class MovieController;
class MovieSave;
class PictureController;

class AppDelegate : public QObject {
    Q_OBJECT

  public:
    AppDelegate();
    ~AppDelegate() override;

    // The delegate the program entry installed (a test may install its own).
    static AppDelegate& shared();
    static void setShared(AppDelegate* delegate);

    AppWindow* window() const { return window_; }
    // Makes `window` the application window (the opening steps do it; tests may too).
    void setWindow(AppWindow* window) { window_ = window; }
    QString movieFile() const { return movieFile_; }
    void setMovieFile(const QString& path) { movieFile_ = path; }
    bool movieFileSaving() const { return movieFileSaving_; }
    void setMovieFileSaving(bool saving) { movieFileSaving_ = saving; }
    MovieSave& movieSave() { return *movieSave_; }

    // After start-up: opens `file` when one was given, else asks with the open panel. False
    // when nothing opened (the panel was cancelled, or the file is of no kind we show): the
    // application then has no window and should quit.
    bool applicationDidFinishLaunching(const QString& file = {});
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    void applicationWillTerminate() {}

    // Opens `path` in the window its kind asks for; false when its kind is none.
    bool openContent(const QString& path);
    AppWindow* openMovieWindow(const QString& path);
    AppWindow* openPictureWindow(const QString& path);

    // The open panel; empty when cancelled.
    QString chooseFile();
    // Browse buttons: the open panel, then the chosen file in this window.
    void browseFromMovieWindow();
    void browseFromPictureWindow(PictureController* current);

    // Asked when the window is about to close; false keeps it open (a save is running and the
    // user chose to wait).
    bool windowShouldClose(AppWindow* window);

  private:
    // A new window of that size, filled by `fill`, in place of the current one.
    AppWindow* replaceWindow(int width, int height, const std::function<void(AppWindow*)>& fill);
    // Puts a picture controller (and its title-bar accessory) into `window` and loads `path`.
    void showPictureIn(AppWindow* window, const QString& path);
    // Puts a movie controller into `window` (unless it has one) and loads `path`.
    void showMovieIn(AppWindow* window, const QString& path);

    QPointer<AppWindow> window_;
    QString movieFile_;
    bool movieFileSaving_ = false;
    std::unique_ptr<MovieSave> movieSave_;
};

}  // namespace zv
