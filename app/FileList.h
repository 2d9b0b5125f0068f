#pragma once
// The files a window steps through with next and previous: the files given together (on the
// command line, or dropped at once), or else the files of the opened file's folder that step
// together with it (stepsTogether: a phone's photos and clips, an album's songs), in natural
// order; each opens in its own window kind. A folder is listed on a worker
// thread, so one of thousands of files never holds the window up; until the list is there,
// the opened file is the only one. The list does not wrap: after the last file there is no next.
//
// Threads: the main thread; the folder listing runs on a worker thread of the list's own and
// hands its result back through the main thread's event queue. The list waits for a listing
// under way when it goes, so the worker never outlives what it reads.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <optional>

#include "app/ContentKind.h"

namespace zv {

// Natural order of file names: case does not matter and runs of digits compare by their value
// ("file2" before "file10"); names equal that way fall back to a plain comparison.
bool naturalLess(const QString& a, const QString& b);

class FileList : public QObject {
    Q_OBJECT
  public:
    // Which window a kind opens in.
    enum class Group { none, movie, picture };
    static Group groupOf(ContentKind kind);
    // Whether a file of kind `other` is in the list of a file of kind `opened`: pictures step
    // with films (a phone's folder of photos and short clips, in the order they were taken) and
    // films with music, but music not with pictures (an album's cover is no stop between its
    // songs).
    static bool stepsTogether(ContentKind opened, ContentKind other);

    explicit FileList(QObject* parent = nullptr);
    ~FileList() override;

    // Steps through `files` (in that order), standing on `current`.
    void setFiles(const QStringList& files, const QString& current);
    // Steps through the files of `current`'s folder that step together with it; the listing
    // arrives later (changed()).
    void listFolderOf(const QString& current);
    // The file stood on changed from outside (browse, a drop): a file of the list is stood on,
    // another one lists its own folder.
    void standOn(const QString& path);

    QString current() const { return current_; }
    QStringList files() const { return files_; }
    // The next or previous file that is still there and readable, stood on from now; nothing at
    // the end. Files that vanished or cannot be read are passed over (with a log line).
    std::optional<QString> next();
    std::optional<QString> previous();
    // The first file of the list that is still there and readable, stood on from now.
    std::optional<QString> first();
    bool hasNext() const;
    bool hasPrevious() const;
    // Where next() (direction 1) or previous() (-1) would go now, without going there.
    std::optional<QString> neighbour(int direction) const;

  signals:
    // The files or the position in them changed (what hasNext and hasPrevious say may differ).
    void changed();

  private:
    std::optional<QString> step(int direction);
    int indexOfCurrent() const;

    QStringList files_;
    QString current_;
    // Counts listings asked for; a listing that comes back after a newer one was asked is
    // dropped.
    quint64 listing_ = 0;
    QThreadPool worker_;  // one thread: the folder listings
};

}  // namespace zv
