#pragma once
// One window for every start: the first viewer of a session holds the bus name
// org.zorvanviewer.Viewer; a later start hands what it was asked to open over to it
// (Open(urls, subtitleFiles, activationToken) on /org/zorvanviewer/Viewer) and leaves.
//
//     start ──claim the name──► held: this is the first viewer (Outcome::first), it serves Open
//              │ taken
//              ▼
//           call Open on the holder ──answered──► Outcome::handedOver (the start leaves)
//              │ the holder left before it answered: claim again
//              │ the holder has the name but not yet its object: claim again after a moment
//              │ no answer within kAnswerTimeoutMs, or any other error
//              ▼
//           Outcome::alone (the start opens a window of its own)
//
// Two starts at the same instant: one of them gets the name, the other hands over to it.
//
// Who answers: until the viewer has a handler (it is still starting: opening its first window,
// or asking with its first panel) the holder's own thread answers at once and keeps the request
// for the handler; from then on the GUI thread answers as it takes each request, so a viewer
// that hangs does not answer and the start opens its own window. A viewer that is closing
// answers "closing" (its handler refused, or stopTaking()): the start tries to claim the name
// again, which is free a moment later.
//
// Threads: claimOrHandOver, setHandler, stopTaking and the destructor run on the GUI thread; the
// answering object lives on the "ZV_handover" thread and hands each request to the GUI thread
// through Qt's event queue (queued invocation). They share mode_ only.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QDBusMessage;
class QThread;

namespace zv::platform {

class HandoverAnswerer;

class OpenHandover : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kServiceName = "org.zorvanviewer.Viewer";
    static constexpr const char* kObjectPath = "/org/zorvanviewer/Viewer";
    static constexpr const char* kInterface = "org.zorvanviewer.Viewer";
    // A running viewer that has not answered by then is taken for hung: the start opens its own
    // window rather than leave the user with nothing.
    static constexpr int kAnswerTimeoutMs = 2000;

    // What a start asks the running viewer to open.
    struct Request {
        QStringList urls;           // file:// URLs for files, any other URL as it was given
        QStringList subtitleFiles;  // absolute paths, belonging to the first file (--sub-file)
        QString activationToken;    // the desktop's token for bringing a window forward
    };

    enum class Outcome {
        first,       // this process holds the name and takes later starts' requests
        handedOver,  // the running viewer took the request: this process has nothing to do
        alone,       // no answer from the holder: this process opens its own window
    };

    // Claims `serviceName` on `bus`, or hands `request` over to the process holding it. On
    // Outcome::first `*service` is the running service (it gives the name up as it goes).
    static Outcome claimOrHandOver(const QDBusConnection& bus, const Request& request,
                                   std::unique_ptr<OpenHandover>* service,
                                   const QString& serviceName = QString::fromLatin1(kServiceName));

    ~OpenHandover() override;

    // Runs `handler` on the GUI thread for every request handed over, in the order they came;
    // those that came before there was a handler are given to it now. The start waits for the
    // handler's word, so it only takes the request (what it opens, it opens later); it says
    // false when the viewer is closing: the start is told so, and from then on every start is.
    using Handler = std::function<bool(const Request&)>;
    void setHandler(Handler handler);
    // The viewer is closing: every start from now on is told so.
    void stopTaking();

  private:
    OpenHandover(const QDBusConnection& bus, const QString& serviceName);
    // Starts the answering thread, registers its object and asks for the name; false when the
    // name is another process's (everything is undone then).
    bool claim();
    void release();
    // GUI thread: a request answered already (`reply` empty) or to be answered now.
    void deliver(const Request& request, const QDBusMessage& reply);

  public:
    // How a request is answered (see above).
    enum class Mode { atOnce, byHandler, closing };

  private:
    friend class HandoverAnswerer;
    std::atomic<Mode> mode_{Mode::atOnce};  // written: GUI thread; read: the answering thread

    // GUI thread only:
    QDBusConnection bus_;
    QString serviceName_;
    bool registered_ = false;
    QThread* thread_ = nullptr;    // the "ZV_handover" thread
    QObject* answerer_ = nullptr;  // lives on thread_; deleted there as it ends
    Handler handler_;
    std::vector<Request> waiting_;  // came before there was a handler
};

}  // namespace zv::platform
