#pragma once
// The application delegate: opens what the user chooses in the one application window and holds
// what the windows share (the window, the movie being shown, the saving flag). Every window class
// reaches it as the process-wide AppDelegate::shared().
//
// Threads: main thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/AppWindow.h"
#include "app/ContentKind.h"
#include "app/FileList.h"
#include "app/PictureReadAhead.h"
#include "platform/desktop/OpenHandover.h"
#include "ui/InputConf.h"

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
    // The same with every file given on the command line: the first that opens, the others the
    // files stepped through with next and previous.
    bool applicationDidFinishLaunching(const QStringList& files);
    // The same with what the command line gave as URLs (urlOfArgument): files open, any other
    // URL is told to be no file.
    bool applicationDidFinishLaunching(const QList<QUrl>& given);
    // A command-line argument as a URL: a file:// URL for a path (read against the working
    // folder; one that is not there too) or a file URL, any other URL ("scheme://...") as it is.
    static QUrl urlOfArgument(const QString& argument);
    // The film --sub-file belongs to among `given`: the first when it is a file (empty: the
    // first film opened takes them).
    static QString subtitledFilmOf(const QList<QUrl>& given);

    // From now on the files of later starts open here (they waited for start-up to finish):
    // true when a window is up after those that waited. The viewer stops taking them as it
    // closes.
    bool takeHandovers(platform::OpenHandover& handover);
    // What a later start handed over: opened in the window and brought forward, once no panel
    // or alert is up (the window comes forward at once). False when the viewer is closing.
    bool receiveHandover(const platform::OpenHandover::Request& request);
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Writes what the viewer remembers.
    void applicationWillTerminate();

    // Quits at once, whatever is up (an alert, a panel, start-up still asking): the alerts and
    // windows close, the event loops end and no panel or alert is shown after. For SIGTERM and
    // Ctrl+Q in an alert; the window's own Ctrl+Q closes the windows, which may still ask.
    void requestQuit();
    bool quitRequested() const { return quitRequested_; }

    // Opens files given together (the command line, a drop, the desktop's open): a folder stands
    // for its first file of a kind we show; the first file that opens is shown and the files of
    // its window's kind become the list stepped through. False when none opened; `why` then
    // says which could not be opened (empty when nothing was given).
    bool openFiles(const QStringList& paths, QString* why = nullptr);
    // Dropped on a window: local files are opened as openFiles does; what cannot be opened is
    // said in a message and the window stays as it was.
    void openDropped(const QList<QUrl>& urls);
    // The next and previous file of the list, in the window shown; false at either end.
    bool openNext();
    bool openPrevious();
    // The first file of the list, in the window shown (the list played again from its start).
    bool openFirst();
    // A file of the list (clicked in the picture window's strip), in the window shown as a step
    // to it would show it; false when it did not open.
    bool openInList(const QString& path);
    FileList& fileList() { return fileList_; }
    // The pictures beside the one the picture window shows, decoded ahead of a step.
    PictureReadAhead& pictureReadAhead() { return *readAhead_; }

    // Opens `path` in the window its kind asks for; false when its kind is none.
    bool openContent(const QString& path);
    AppWindow* openMovieWindow(const QString& path);
    AppWindow* openPictureWindow(const QString& path);

    // The open panel; empty when cancelled.
    QString chooseFile();
    // Browse buttons: the open panel, then the chosen file in this window. From the movie
    // window: true when a file was opened (false: the panel was cancelled, or the file is of no
    // kind we show).
    bool browseFromMovieWindow();
    void browseFromPictureWindow(PictureController* current);

    // Asked when the window is about to close; false keeps it open (a save is running and the
    // user chose to wait).
    bool windowShouldClose(AppWindow* window);

  private:
    // How a file is shown in the window there is: as opened anew (the window sized for it), or
    // as a step through the list (a step to the other window kind keeps the window's place and
    // size: the new kind takes the old one's place).
    enum class Placement { fresh, inPlace };

    // A new window of that size, filled by `fill`, in place of the current one.
    AppWindow* replaceWindow(int width, int height, const std::function<void(AppWindow*)>& fill);
    // Puts a picture controller (and its title-bar accessory) into `window` and loads `path`,
    // or shows `loaded` (decoded from it already) in the window as it is; false when the
    // picture could not be shown.
    bool showPictureIn(AppWindow* window, const QString& path,
                       std::optional<LoadedPicture> loaded = std::nullopt);
    // Puts a movie controller into `window` (unless it has one) and loads `path`.
    void showMovieIn(AppWindow* window, const QString& path,
                     Placement placement = Placement::fresh);
    // Shows `path` in the application window the way browse does (a new window when there is
    // none); false when it did not open.
    bool showInWindow(const QString& path, Placement placement = Placement::fresh);
    // The lines of the user's input.conf that no window kind understands, told once, over the
    // first window.
    void reportInputConf();
    // Opens the requests handed over, or waits for the panel or alert up to be answered.
    void openHandoversWhenFree();
    void openHandover(const platform::OpenHandover::Request& request);
    // The desktop's next and previous follow the list; the pictures beside the one shown are
    // decoded ahead.
    void fileListChanged();
    // Has the next and previous pictures decoded ahead while the picture window shows a picture
    // of the list; lets them go otherwise.
    void readAheadAround();
    // The movie window's player volume, if one plays.
    std::optional<double> playerVolume() const;
    // Where the movie window's player stands, if one plays (the desktop's Position).
    std::optional<double> playerPosition() const;
    // The desktop's volume: the movie window's "set volume" command.
    void setPlayerVolume(double volume);
    MovieController* movieShown() const;

    QPointer<AppWindow> window_;
    QString movieFile_;
    bool movieFileSaving_ = false;
    bool quitRequested_ = false;
    std::unique_ptr<MovieSave> movieSave_;
    FileList fileList_;
    InputConf inputConf_;  // the user's keys, read at start; every new window's table takes them
    bool inputConfReported_ = false;
    std::unique_ptr<PictureReadAhead> readAhead_;
    std::vector<std::pair<int, uint64_t>> remoteTargets_;     // (command, token) for next/previous
    std::vector<platform::OpenHandover::Request> handovers_;  // waiting for a panel or alert
    bool handoverRetry_ = false;                              // a look again is planned
};

}  // namespace zv
