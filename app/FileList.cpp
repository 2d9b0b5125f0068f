/*
 * Keeps an ordered list of files and a current position, and moves that position over files that
 * can still be read. The list is either handed in whole or gathered from a folder on a worker
 * thread, then swapped in on the main thread if no newer request has replaced it. The position is
 * stored as a path and looked up again for each move, so it survives the swap. A changed signal
 * follows each update of the list or position.
 */
#include "app/FileList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "platform/dispatch/Log.h"

namespace zv {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Compares the runs of digits at a[i..] and b[j..] by value; moves i and j past them.
int compareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j) {
    // Skips leading zeros but keeps a last digit, so "007" gives "7" and "000" gives "0".
    auto run = [](const QString& s, qsizetype& at) {
        while (at < s.size() && s[at] == u'0' && at + 1 < s.size() && isDigit(s[at + 1])) ++at;
        const qsizetype start = at;
        while (at < s.size() && isDigit(s[at])) ++at;
        return QStringView(s).mid(start, at - start);
    };
    const QStringView x = run(a, i);
    const QStringView y = run(b, j);
    // Without leading zeros, the longer run is the larger number.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    // With equal lengths, character order is numeric order; nothing is converted, so a long run of
    // digits cannot overflow.
    return x.compare(y);
}

bool readable(const QString& path) {
    const QFileInfo file(path);
    return file.isFile() && file.isReadable();
}

}  // namespace

// For "file2" and "file10" the letters match, then the run "2" is shorter than "10", so "file2"
// comes first.
bool naturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            if (const int c = compareNumbers(a, i, b, j); c != 0) return c < 0;
            continue;
        }
        const int c =
            QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), Qt::CaseInsensitive);
        if (c != 0) return c < 0;
        ++i;
        ++j;
    }
    // One name ran out first: the shorter goes before the longer that continues it.
    if ((i < a.size()) != (j < b.size())) return j < b.size();
    // Names such as "a01" and "a1" tie above; the plain comparison gives them a fixed order, "a01"
    // first.
    return a < b;
}

FileList::Group FileList::groupOf(ContentKind kind) {
    switch (kind) {
        case ContentKind::film:
        case ContentKind::music:
            return Group::movie;
        case ContentKind::picture:
            return Group::picture;
        case ContentKind::none:
            break;
    }
    return Group::none;
}

bool FileList::stepsTogether(ContentKind opened, ContentKind other) {
    if (opened == ContentKind::none || other == ContentKind::none) return false;
    if (groupOf(opened) == groupOf(other)) return true;
    // A picture and a film or music: only films step with pictures.
    return opened == ContentKind::film || other == ContentKind::film;
}

FileList::FileList(QObject* parent) : QObject(parent) { worker_.setMaxThreadCount(1); }

FileList::~FileList() {
    // Waiting covers queued listings too. A result already posted finds `self` null and is
    // dropped.
    ++listing_;
    worker_.waitForDone();
}

// `current` is not checked against `files`; if it is absent, next() and previous() return nothing
// until first() or standOn() sets a position.
void FileList::setFiles(const QStringList& files, const QString& current) {
    ++listing_;  // a folder listing under way no longer counts
    files_ = files;
    current_ = current;
    emit changed();
}

void FileList::standOn(const QString& path) {
    if (files_.contains(path)) {
        current_ = path;
        emit changed();
        return;
    }
    listFolderOf(path);
}

// Emits changed() twice: at once with the single file, then when the listing arrives.
void FileList::listFolderOf(const QString& current) {
    files_ = {current};
    current_ = current;
    emit changed();
    const ContentKind kind = contentKindByName(current);
    const QString folder = QFileInfo(current).absolutePath();
    const quint64 listing = ++listing_;
    QPointer<FileList> self(this);
    worker_.start([self, listing, folder, current, kind] {
        QStringList found;
        // Names only: opening each of thousands of files to see what it holds would take long.
        const QDir dir(folder);
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort)) {
            const QString path = entry.absoluteFilePath();
            // The opened file stays even when its name tells no kind, in which case nothing else
            // matches.
            if (path == current || stepsTogether(kind, contentKindByName(path))) found << path;
        }
        // The folder scan leaves out hidden or unreadable files; without this the position could
        // not be found in the new list.
        if (!found.contains(current)) found << current;
        std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
            return naturalLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        });
        // Posted to the application object because the list may be gone by then; `self` and
        // `listing_` are examined only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, listing, found] {
                if (!self || listing != self->listing_) return;
                self->files_ = found;
                emit self->changed();
            },
            Qt::QueuedConnection);
    });
}

int FileList::indexOfCurrent() const { return int(files_.indexOf(current_)); }

// `direction` must be 1 or -1: with 0 the loop would never get past an unreadable file. When
// nothing is found the position stays put.
std::optional<QString> FileList::step(int direction) {
    const int at = indexOfCurrent();
    if (at < 0) return std::nullopt;
    for (int i = at + direction; i >= 0 && i < files_.size(); i += direction) {
        if (!readable(files_[i])) {
            platform::logMessage(
                "app", ("passed over " + files_[i] + ": gone or unreadable").toStdString());
            continue;
        }
        current_ = files_[i];
        emit changed();
        return current_;
    }
    return std::nullopt;
}

// The same walk as step(), but without moving, signalling or logging.
std::optional<QString> FileList::neighbour(int direction) const {
    const int at = indexOfCurrent();
    if (at < 0) return std::nullopt;
    for (int i = at + direction; i >= 0 && i < files_.size(); i += direction)
        if (readable(files_[i])) return files_[i];
    return std::nullopt;
}

// Needs no valid position, unlike step(), so it also works when the current path is not in the
// list.
std::optional<QString> FileList::first() {
    for (const QString& file : files_) {
        if (!readable(file)) continue;
        current_ = file;
        emit changed();
        return current_;
    }
    return std::nullopt;
}

std::optional<QString> FileList::next() { return step(1); }
std::optional<QString> FileList::previous() { return step(-1); }

// Looks at the position alone, without touching the disk, so next() can still return nothing when
// the remaining files are unreadable.
bool FileList::hasNext() const {
    const int at = indexOfCurrent();
    return at >= 0 && at + 1 < files_.size();
}

bool FileList::hasPrevious() const { return indexOfCurrent() > 0; }

}  // namespace zv
