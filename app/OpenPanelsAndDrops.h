#pragma once
// Opening what the user gives: files given together (the command line, a drop, the desktop's
// open; a folder stands for its first file of a kind we show), files dropped on a window
// (subtitle files onto the film shown), the open panel and the windows' browse buttons. What to
// show where is the window routing's (AppDelegate's), reached through Routes.
//
// Threads: main thread only.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace zv {

class AppWindow;
class FileList;
class PictureController;

class OpenPanelsAndDrops {
  public:
    // What it needs of the window routing.
    struct Routes {
        std::function<AppWindow*()> window;  // the application window; null when none
        // `path` in the window there is, as opened anew (a new window when there is none).
        std::function<bool(const QString& path)> show;
        // Into `window`: a movie (its controller kept when it has one), a picture.
        std::function<void(AppWindow* window, const QString& path)> showMovie;
        std::function<bool(AppWindow* window, const QString& path)> showPicture;
        std::function<bool()> quitRequested;
    };

    // `list` (the files stepped through) outlives this.
    OpenPanelsAndDrops(Routes routes, FileList& list);

    // See AppDelegate::openFiles, openDropped, chooseFile and the browse buttons.
    bool openFiles(const QStringList& paths, QString* why = nullptr);
    void openDropped(const QList<QUrl>& urls);
    QString chooseFile();
    bool browseFromMovieWindow();
    void browseFromPictureWindow(PictureController* current);

    // What the message says of a file that opened nothing: that it is not there, or not of a
    // kind we read.
    static QString cannotOpenText(const QString& path);

  private:
    Routes routes_;
    FileList& list_;
};

}  // namespace zv
