#pragma once
// The file list and stepping through it: the list of files given together (FileList), the next,
// previous and first of it shown through the window routing, the desktop's next and previous
// (offered only while there is a file to step to), and the pictures beside the one shown decoded
// ahead of a step (PictureReadAhead).
//
// Threads: main thread only.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/FileList.h"
#include "app/PictureReadAhead.h"

namespace zv {

class PictureController;

class FileStepping : public QObject {
  public:
    // Shows `path` in the window there is; `inPlace`: as a step (a step to the other window kind
    // keeps the window's place and size). False when it did not open.
    using Show = std::function<bool(const QString& path, bool inPlace)>;
    // The picture window's controller while the window shows a picture; null otherwise.
    using PictureShown = std::function<PictureController*()>;

    FileStepping(Show show, PictureShown pictureShown);
    ~FileStepping() override;

    FileList& list() { return list_; }
    PictureReadAhead& readAhead() { return *readAhead_; }

    // The next and previous file of the list, as a step; false at either end.
    bool openNext();
    bool openPrevious();
    // The first file of the list, as opened anew (the list played again from its start).
    bool openFirst();
    // Has the next and previous pictures decoded ahead while the picture window shows a picture
    // of the list; lets them go otherwise.
    void readAheadAround();

  private:
    // The desktop's next and previous follow the list; the pictures beside are decoded ahead.
    void listChanged();

    Show show_;
    PictureShown pictureShown_;
    FileList list_;
    std::unique_ptr<PictureReadAhead> readAhead_;
    std::vector<std::pair<int, uint64_t>> remoteTargets_;  // (command, token) for next/previous
};

}  // namespace zv
