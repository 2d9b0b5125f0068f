#pragma once
// The desktop's trash for the picture window's files: the freedesktop trash the file manager
// shows (the home trash under $XDG_DATA_HOME/Trash for a file on its disk, else the trash at the
// top of the file's own disk), laid out as QFile::moveToTrash lays it out: the file under files/,
// its old place in info/<name>.trashinfo. Written here rather than by QFile::moveToTrash, which
// (Qt 6.4) moves the file into "files/" of the working folder when no trash can be made. A file
// put back goes from the trash's files/ to where it was, and its ".trashinfo" is removed, so the
// trash no longer lists it. Every failure leaves the file where it was and says why.
//
// Threads: plain functions; the caller's thread (the picture window's main thread).
#include <QString>
#include <optional>
#include <variant>

namespace zv {

class PictureTrash {
  public:
    struct Trashed {
        QString original;  // where the file was
        QString inTrash;   // where it is now: <trash>/files/<name>
    };
    // Moves the file at `path` to the trash; the reason when it could not.
    static std::variant<Trashed, QString> moveToTrash(const QString& path);
    // Puts a trashed file back where it was (not over a file that is there now).
    static std::optional<QString> putBack(const Trashed& trashed);
    // Deletes the file at `path` for good.
    static std::optional<QString> deleteForGood(const QString& path);
    // The ".trashinfo" that goes with a file in the trash.
    static QString infoOf(const QString& inTrash);
};

}  // namespace zv
