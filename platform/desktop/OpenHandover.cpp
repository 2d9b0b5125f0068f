#include "platform/desktop/OpenHandover.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

#include "platform/dispatch/Log.h"

namespace zv::platform {

namespace {

// Between two tries while the holder has the name but not yet its object: long enough not to
// flood the bus, short beside the time a start takes.
constexpr unsigned long kRetryPauseMs = 50;

void note(const QString& text) { logMessage("desktop", text.toStdString()); }

// The answer of a viewer that is closing: the start claims the name again.
constexpr const char* kClosingError = "org.zorvanviewer.Viewer.Error.Closing";

}  // namespace

// The object a start's Open call reaches; it lives on the answering thread, so it is there to
// answer whatever the GUI thread is doing.
class HandoverAnswerer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zorvanviewer.Viewer")

  public:
    explicit HandoverAnswerer(OpenHandover* owner) : owner_(owner) {}

  public slots:
    Q_SCRIPTABLE void Open(const QStringList& urls, const QStringList& subtitleFiles,
                           const QString& activationToken) {
        const OpenHandover::Mode mode = owner_->mode_.load();
        if (mode == OpenHandover::Mode::closing) {
            sendErrorReply(QString::fromLatin1(kClosingError), QStringLiteral("closing"));
            return;
        }
        QDBusMessage reply;  // empty: answered here, at once (the automatic empty reply)
        if (mode == OpenHandover::Mode::byHandler) {
            setDelayedReply(true);
            reply = message();
        }
        OpenHandover::Request request{urls, subtitleFiles, activationToken};
        // The owner outlives this thread (it ends the thread before it goes), so the queued call
        // finds it; a call still queued when it goes is dropped with it.
        OpenHandover* owner = owner_;
        QMetaObject::invokeMethod(
            owner, [owner, request, reply] { owner->deliver(request, reply); },
            Qt::QueuedConnection);
    }

  private:
    OpenHandover* const owner_;
};

OpenHandover::OpenHandover(const QDBusConnection& bus, const QString& serviceName)
    : bus_(bus), serviceName_(serviceName) {}

OpenHandover::~OpenHandover() { release(); }

OpenHandover::Outcome OpenHandover::claimOrHandOver(const QDBusConnection& bus,
                                                    const Request& request,
                                                    std::unique_ptr<OpenHandover>* service,
                                                    const QString& serviceName) {
    if (!bus.isConnected()) return Outcome::alone;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        std::unique_ptr<OpenHandover> claimed(new OpenHandover(bus, serviceName));
        if (claimed->claim()) {
            *service = std::move(claimed);
            return Outcome::first;
        }
        claimed.reset();
        const qint64 left = kAnswerTimeoutMs - clock.elapsed();
        if (left <= 0) {
            note(QStringLiteral("no viewer answered in time: opening a window of our own"));
            return Outcome::alone;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(serviceName, QString::fromLatin1(kObjectPath),
                                           QString::fromLatin1(kInterface), QStringLiteral("Open"));
        call << request.urls << request.subtitleFiles << request.activationToken;
        const QDBusMessage reply = bus.call(call, QDBus::Block, int(left));
        if (reply.type() == QDBusMessage::ReplyMessage) return Outcome::handedOver;
        const QDBusError::ErrorType error = QDBusError(reply).type();
        switch (error) {
            case QDBusError::ServiceUnknown:
                // The holder left between our claim and our call: the name is free again.
                continue;
            case QDBusError::Other:
                // A viewer closing: its name is free once it has gone.
                if (reply.errorName() != QLatin1String(kClosingError)) break;
                QThread::msleep(kRetryPauseMs);
                continue;
            case QDBusError::UnknownObject:
            case QDBusError::UnknownInterface:
            case QDBusError::UnknownMethod:
                // The holder has the name but not yet (or no longer) the object that answers.
                QThread::msleep(kRetryPauseMs);
                continue;
            default:
                break;
        }
        // No answer in time (a viewer that hangs), or one we do not know.
        note(QStringLiteral("the running viewer did not take the files (%1): opening a window "
                            "of our own")
                 .arg(reply.errorName()));
        return Outcome::alone;
    }
}

bool OpenHandover::claim() {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("ZV_handover"));
    auto* answerer = new HandoverAnswerer(this);
    answerer->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, answerer, &QObject::deleteLater);
    answerer_ = answerer;
    thread_->start();
    // The object first, then the name: whoever finds the name finds the object answering.
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), answerer_,
                             QDBusConnection::ExportScriptableSlots)) {
        release();
        return false;
    }
    auto* bus = bus_.interface();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus ? bus->registerService(serviceName_, QDBusConnectionInterface::DontQueueService,
                                   QDBusConnectionInterface::DontAllowReplacement)
            : QDBusReply<QDBusConnectionInterface::RegisterServiceReply>();
    registered_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!registered_) release();
    return registered_;
}

void OpenHandover::release() {
    if (registered_) {
        bus_.unregisterService(serviceName_);
        registered_ = false;
    }
    if (answerer_) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        answerer_ = nullptr;  // deleted on its thread as the thread finishes
    }
    if (thread_) {
        thread_->quit();
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

void OpenHandover::setHandler(Handler handler) {
    if (mode_ == Mode::closing) return;
    handler_ = std::move(handler);
    if (!handler_) {
        mode_ = Mode::atOnce;
        return;
    }
    mode_ = Mode::byHandler;
    std::vector<Request> waiting;
    waiting.swap(waiting_);
    for (const Request& request : waiting)
        if (!handler_(request)) stopTaking();
}

void OpenHandover::stopTaking() {
    mode_ = Mode::closing;
    handler_ = {};
}

void OpenHandover::deliver(const Request& request, const QDBusMessage& reply) {
    const bool answered = reply.type() == QDBusMessage::InvalidMessage;
    if (mode_ != Mode::closing && !handler_ && answered) {
        waiting_.push_back(request);
        return;
    }
    const bool taken = mode_ != Mode::closing && handler_ && handler_(request);
    if (!answered)
        bus_.send(taken ? reply.createReply()
                        : reply.createErrorReply(QString::fromLatin1(kClosingError),
                                                 QStringLiteral("closing")));
    if (!taken) stopTaking();
}

}  // namespace zv::platform

#include "OpenHandover.moc"
