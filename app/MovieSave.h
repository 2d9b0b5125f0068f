#pragma once
// Saving a copy of the playing movie: a save panel proposes a name, the copy runs on a serial
// background queue with its progress in the window title, and a message tells how it ended.
//
// Threads: start(), cancel handling and every title change run on the main thread. The copy runs
// on the queue "queue"; it reads `cancel_` (set on the main thread) between chunks and posts its
// progress and its end to the main thread through this object's event queue.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/MovieFileCopy.h"

namespace zv::platform {
class DispatchGroup;
class OperationQueue;
}  // namespace zv::platform

namespace zv {

class AppWindow;

class MovieSave : public QObject {
    Q_OBJECT

  public:
    // How long closing the window waits for a cancelled copy to let go of its files.
    static constexpr double kCancelWaitSeconds = 10;

    MovieSave();
    ~MovieSave() override;

    // The whole save of the application's movieFile: panel, copy, message. While a save runs it
    // only shows the "file.save" message.
    void start();
    // The same for the part of the movie between two times ("Save this part…"): a new file of
    // the film's own container by stream copy (MoviePartCopy.h), from the key frame at or
    // before `startSeconds` to `endSeconds`, with the same panel, progress and messages.
    void startPart(double startSeconds, double endSeconds);
    // True while a copy runs (from the chosen destination until its end is handled).
    bool isCopying() const { return copying_; }
    // Cancels a running copy and waits (bounded) until its temporary file is gone.
    void cancelAndWait();
    // Blocks until a running copy has ended and its end was handled (tests).
    bool waitForFinished(double seconds);

    // The title while copying: "N - P %", or "N - X MB" when the size is unknown or 0.
    static QString progressTitle(const QString& name, std::uint64_t copied, std::uint64_t size);

    // The name offered for a part: "holiday_f 00-12-03 00-14-00.mp4".
    static QString partName(const QString& source, double startSeconds, double endSeconds);

  private:
    struct Part {
        double startSeconds;
        double endSeconds;
    };
    void begin(std::optional<Part> part);
    void finish(MovieFileCopyResult result, const QString& title, const QString& name);

    std::shared_ptr<platform::OperationQueue> queue_;  // serial, "queue"
    std::unique_ptr<platform::DispatchGroup> group_;   // the copy in flight
    std::shared_ptr<std::atomic<bool>> cancel_;        // written: main; read: the copy
    QPointer<AppWindow> window_;                       // whose title shows the progress
    bool copying_ = false;                             // main thread only
};

}  // namespace zv
