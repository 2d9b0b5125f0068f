// seek_observer: seeks a player that plays a timed film (its pictures carry their presentation
// time, see scripts/timecode-graph.sh) again and again, and watches the X screen from outside
// the player, the same way for any player, to time the first *right* picture after each seek.
//
// Usage: seek_observer (--mpris NAME | --mpv SOCKET) [--seeks N] [--gap MS] [--duration S]
//                      [--seed N] [--skip N] [--frame-ms MS] [--label NAME]
//   --mpris NAME   the player at org.mpris.MediaPlayer2.NAME on the session bus, seeked with
//                  SetPosition (our viewer: zorvanviewer)
//   --mpv SOCKET   mpv's IPC socket, seeked with "seek T absolute+exact"
//   --seeks N      seeks to make (1000); --gap MS: play after each right picture (100)
//   --duration S   the film's length (7200); the targets are pseudo-random in [0.5, S - 2],
//                  from --seed (20): the same targets for every player; --skip N leaves
//                  out the first N of them (a run in parts makes the targets of one run)
//   --frame-ms MS  the film's frame duration (40)
//
// After each request the observer reads the screen on every damage event (XDamage on the root
// window, XShmGetImage of the player's picture, tests/support/FrameCode.h for its time). A
// picture is right when its time is within one frame + 40 ms of the target; the time of a seek
// is from the request to the grab that first held a right picture (stamped when the grab
// returned, before decoding). A new picture before it that goes on from the one shown at the
// request, at its pace, is the old place played on until the player took up the request (late,
// not wrong); any other is a wrong picture (a stale one, a key frame before the target, ...).
// After the right picture, the pictures of the next --gap ms must go on from it: one that goes
// back, or ahead of its pace, went astray.
//
// A seek never right within 10 s showed a wrong picture too: whatever stayed up, the old picture
// as well.
//
// Prints one JSON line: seeks asked and right, median and p95 to the first right picture, the
// seeks that showed a wrong picture first and the wrong picture farthest from its target (its
// time minus the target), the seeks where the old place played on first, the seeks never right
// within 10 s (and of those, with the old place still up), the seeks that went astray after the
// right picture and the worst such step, the picture's size on screen; for mpv also request to
// its playback-restart event; and every seek's time, to put runs in parts together.
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/FrameCode.h"

// Xlib last: its macros (Bool, Status, None) would break the Qt headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

// Grabs parts of the X screen through one shared-memory segment the size of the screen.
class ScreenGrabber {
  public:
    explicit ScreenGrabber(Display* dpy) : dpy_(dpy), root_(DefaultRootWindow(dpy)) {
        XWindowAttributes a{};
        XGetWindowAttributes(dpy_, root_, &a);
        screen_ = QRect(0, 0, a.width, a.height);
        visual_ = a.visual;
        depth_ = a.depth;
        shm_ = XShmQueryExtension(dpy_);
        if (!shm_) return;
        segment_.shmid =
            shmget(IPC_PRIVATE, size_t(a.width) * size_t(a.height) * 4, IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            shm_ = false;
            return;
        }
        segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        segment_.readOnly = False;
        XShmAttach(dpy_, &segment_);
        XSync(dpy_, False);
        shmctl(segment_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    }
    ~ScreenGrabber() {
        dropImage();
        if (shm_) {
            XShmDetach(dpy_, &segment_);
            shmdt(segment_.shmaddr);
        }
    }
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    QRect screen() const { return screen_; }

    // The pixels of `area` now, valid until the next grab; null if the grab failed.
    QImage grab(QRect area) {
        area = area.intersected(screen_);
        if (area.isEmpty()) return {};
        if (shm_) {
            if (!image_ || image_->width != area.width() || image_->height != area.height()) {
                dropImage();
                image_ =
                    XShmCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, segment_.shmaddr,
                                    &segment_, unsigned(area.width()), unsigned(area.height()));
                if (!image_) return {};
            }
            if (!XShmGetImage(dpy_, root_, image_, area.x(), area.y(), AllPlanes)) return {};
        } else {
            dropImage();
            image_ = XGetImage(dpy_, root_, area.x(), area.y(), unsigned(area.width()),
                               unsigned(area.height()), AllPlanes, ZPixmap);
            if (!image_) return {};
        }
        if (image_->bits_per_pixel != 32) return {};
        // 24-bit TrueColor in 32-bit pixels, 0x00RRGGBB: QImage's RGB32.
        return QImage(reinterpret_cast<const uchar*>(image_->data), image_->width, image_->height,
                      image_->bytes_per_line, QImage::Format_RGB32);
    }

  private:
    void dropImage() {
        if (!image_) return;
        if (shm_) image_->data = nullptr;  // the segment's, not the image's
        XDestroyImage(image_);
        image_ = nullptr;
    }

    Display* dpy_;
    Window root_;
    QRect screen_;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    bool shm_ = false;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
};

// Asks the player to go to a place; false when the request could not be sent.
using Seeker = std::function<bool(double seconds)>;

// An MPRIS player: SetPosition on the current track, sent without waiting for the reply.
std::optional<Seeker> mprisSeeker(const QString& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    const QString service = QStringLiteral("org.mpris.MediaPlayer2.") + name;
    const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    QString track;
    for (double end = now() + 30; track.isEmpty() && now() < end;) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("Metadata");
        const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QVariant inner = reply.arguments().first().value<QDBusVariant>().variant();
            const auto metadata = qdbus_cast<QVariantMap>(inner.value<QDBusArgument>());
            track = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
        }
        if (track.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (track.isEmpty()) return std::nullopt;
    return Seeker([bus, service, path, track](double seconds) mutable {
        QDBusMessage set = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.mpris.MediaPlayer2.Player"),
            QStringLiteral("SetPosition"));
        set << QVariant::fromValue(QDBusObjectPath(track))
            << qlonglong(std::llround(seconds * 1e6));
        return bus.send(set);
    });
}

// mpv's IPC socket (non-blocking): its events come in on the same socket.
int mpvSocket(const std::string& path) {
    for (double end = now() + 30; now() < end;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
}

Seeker mpvSeeker(int fd) {
    return [fd](double seconds) {
        char line[128];
        const int n = std::snprintf(
            line, sizeof line, "{\"command\": [\"seek\", %.3f, \"absolute+exact\"]}\n", seconds);
        return send(fd, line, size_t(n), MSG_NOSIGNAL) == n;
    };
}

struct Reading {
    double time;     // when the grab returned
    double seconds;  // the picture's own time
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string mpris, mpvPath, label;
    int seeks = 1000, seed = 20, skip = 0;
    double gapMs = 100, duration = 7200, frameMs = 40;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--mpris")
            mpris = v;
        else if (a == "--mpv")
            mpvPath = v;
        else if (a == "--seeks")
            seeks = std::atoi(v);
        else if (a == "--gap")
            gapMs = std::atof(v);
        else if (a == "--duration")
            duration = std::atof(v);
        else if (a == "--seed")
            seed = std::atoi(v);
        else if (a == "--frame-ms")
            frameMs = std::atof(v);
        else if (a == "--skip")
            skip = std::atoi(v);
        else if (a == "--label")
            label = v;
        else
            continue;
        ++i;
    }
    if (mpris.empty() == mpvPath.empty()) {
        std::fprintf(stderr,
                     "usage: seek_observer (--mpris NAME | --mpv SOCKET) [--seeks N] ...\n");
        return 2;
    }
    if (label.empty()) label = mpris.empty() ? "mpv" : mpris;

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "seek_observer: no X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "seek_observer: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Damage damage = XDamageCreate(dpy, DefaultRootWindow(dpy), XDamageReportNonEmpty);
    auto grabber = std::make_unique<ScreenGrabber>(dpy);
    XSync(dpy, False);

    int mpvFd = -1;
    std::optional<Seeker> seek;
    if (!mpvPath.empty()) {
        mpvFd = mpvSocket(mpvPath);
        if (mpvFd >= 0) seek = mpvSeeker(mpvFd);
    } else {
        seek = mprisSeeker(QString::fromStdString(mpris));
    }
    if (!seek) {
        std::fprintf(stderr, "seek_observer: cannot reach the player\n");
        return 1;
    }

    // Where the film's picture is; the whole screen until it is found, and again whenever a
    // grab of it does not read.
    QRect area = grabber->screen(), picture;
    auto read = [&]() -> std::optional<Reading> {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QImage image = grabber->grab(area);
            const double t = now();
            if (auto r = zv::test::readFrameCode(image)) {
                if (area == grabber->screen()) {
                    picture = r->picture;
                    area = picture.adjusted(-8, -8, 8, 8).intersected(grabber->screen());
                }
                return Reading{t, r->seconds};
            }
            if (area == grabber->screen()) return std::nullopt;
            area = grabber->screen();
        }
        return std::nullopt;
    };
    // mpv's events, read as they come so that mpv never waits on a full socket; only the time
    // of its last playback-restart (playing again after a seek) is kept.
    std::string events;
    double lastRestart = 0;
    auto readEvents = [&] {
        char chunk[4096];
        ssize_t n;
        while ((n = recv(mpvFd, chunk, sizeof chunk, 0)) > 0) {
            const double t = now();
            events.append(chunk, size_t(n));
            for (size_t end; (end = events.find('\n')) != std::string::npos;
                 events.erase(0, end + 1))
                if (events.substr(0, end).find("\"event\":\"playback-restart\"") !=
                    std::string::npos)
                    lastRestart = t;
        }
    };
    // Reads the screen on every damage until `until`, or until `onReading` says stop.
    const int xfd = ConnectionNumber(dpy);
    auto watch = [&](double until, const std::function<bool(const Reading&)>& onReading) {
        while (now() < until) {
            pollfd p[2] = {{xfd, POLLIN, 0}, {mpvFd, POLLIN, 0}};
            const int wait = std::clamp(int((until - now()) * 1000), 1, 50);
            poll(p, mpvFd >= 0 ? 2 : 1, XPending(dpy) ? 0 : wait);
            if (mpvFd >= 0 && (p[1].revents & POLLIN)) readEvents();
            if (!XPending(dpy)) continue;
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type != damageEvent + XDamageNotify) continue;
            XDamageSubtract(dpy, damage, None, None);
            if (auto r = read(); r && onReading(*r)) return true;
        }
        return false;
    };

    // The film playing: two different pictures read.
    std::optional<Reading> last = read();
    const bool playing = watch(now() + 60, [&](const Reading& r) {
        const bool moved = last && r.seconds != last->seconds;
        last = r;
        return moved;
    });
    if (!playing) {
        std::fprintf(stderr, "seek_observer: no timed film playing on the screen\n");
        return 1;
    }

    const double tolerance = (frameMs + 40) / 1000;
    std::mt19937 random{unsigned(seed)};
    std::uniform_real_distribution<double> place(0.5, std::max(1.0, duration - 2));
    for (int i = 0; i < skip; ++i) place(random);
    std::vector<double> toRight, toRestart;
    int asked = 0, wrongFirst = 0, oldPlacePlayedOn = 0, neverRight = 0, neverRightOldUp = 0;
    int astray = 0;
    int neverInARow = 0;
    double worstWrong = 0, worstAstray = 0;
    for (; asked < seeks && neverInARow < 5; ++asked) {
        const double target = place(random);
        // What is on screen at the request, read afresh (the last damage may be older).
        if (auto fresh = read()) last = fresh;
        const Reading before = *last;
        const double requested = now();
        if (!(*seek)(target)) {
            std::fprintf(stderr, "seek_observer: the player went away\n");
            break;
        }
        bool wrong = false, playedOn = false, oldUp = true;
        std::optional<Reading> right;
        double previous = before.seconds;
        watch(requested + 10, [&](const Reading& r) {
            last = r;
            if (r.seconds == previous) return false;  // the same picture still up
            previous = r.seconds;
            if (std::abs(r.seconds - target) <= tolerance) {
                right = r;
                return true;
            }
            // The old place going on at its pace until the player takes up the request is
            // only late; anything else is a wrong picture.
            const double onPace = before.seconds + (r.time - before.time);
            oldUp = r.seconds > before.seconds && std::abs(r.seconds - onPace) <= tolerance;
            if (oldUp) {
                playedOn = true;
                return false;
            }
            wrong = true;
            if (std::abs(r.seconds - target) > std::abs(worstWrong))
                worstWrong = r.seconds - target;
            return false;
        });
        if (!right) {
            // Whatever stayed up instead, the old picture too, was a wrong one.
            wrong = true;
            if (std::abs(last->seconds - target) > std::abs(worstWrong))
                worstWrong = last->seconds - target;
            if (oldUp) ++neverRightOldUp;
        }
        if (wrong) ++wrongFirst;
        if (playedOn) ++oldPlacePlayedOn;
        if (!right) {
            ++neverRight;
            ++neverInARow;
            continue;
        }
        neverInARow = 0;
        toRight.push_back((right->time - requested) * 1000);
        // Playing on from the right picture: none goes back before it, nor ahead of the pace
        // it has had since by more than the tolerance (one held a while is only late).
        bool went = false;
        watch(now() + gapMs / 1000, [&](const Reading& r) {
            const double expected = right->seconds + (r.time - right->time);
            const double off = r.seconds - expected;
            if (r.seconds < right->seconds - tolerance || off > tolerance) {
                went = true;
                if (std::abs(off) > std::abs(worstAstray)) worstAstray = off;
            }
            return false;
        });
        if (went) ++astray;
        if (lastRestart > requested) toRestart.push_back((lastRestart - requested) * 1000);
    }
    XDamageDestroy(dpy, damage);
    grabber.reset();
    if (mpvFd >= 0) close(mpvFd);

    std::printf(
        "{\"player\": \"%s\", \"seeks\": %d, \"right\": %zu, \"to_right_picture_ms\": "
        "{\"median\": %.1f, \"p95\": %.1f}, \"wrong_first\": %d, \"worst_wrong_ms\": %.0f, "
        "\"old_place_played_on\": %d, \"never_right\": %d, \"never_right_old_up\": %d, "
        "\"astray_after_right\": %d, "
        "\"worst_astray_ms\": %.0f, \"picture\": \"%dx%d\"",
        label.c_str(), asked, toRight.size(), percentile(toRight, 0.5), percentile(toRight, 0.95),
        wrongFirst, worstWrong * 1000, oldPlacePlayedOn, neverRight, neverRightOldUp, astray,
        worstAstray * 1000, picture.width(), picture.height());
    if (!toRestart.empty())
        std::printf(
            ", \"to_playback_restart_ms\": {\"seeks\": %zu, \"median\": %.1f, \"p95\": %.1f}",
            toRestart.size(), percentile(toRestart, 0.5), percentile(toRestart, 0.95));
    auto samples = [](const char* name, const std::vector<double>& v) {
        std::printf(", \"%s\": [", name);
        for (size_t i = 0; i < v.size(); ++i) std::printf("%s%.1f", i ? ", " : "", v[i]);
        std::printf("]");
    };
    samples("to_right_picture_samples_ms", toRight);
    if (!toRestart.empty()) samples("to_playback_restart_samples_ms", toRestart);
    std::printf("}\n");
    std::fflush(stdout);
    XCloseDisplay(dpy);
    return 0;
}
