// present_observer: watches what an X server actually shows, the same way for any player, so our
// view and another player can be compared on one screen. The clip carries its frame number as an
// 8-bit code of black and white squares along the top-left edge (bench/pacing_vs_mpv.sh makes it);
// the player shows it aspect-fit on a screen of the clip's aspect. On every damage event the
// observer reads one pixel row through the squares and notes when a new frame number appears.
//
// Usage: present_observer [--seconds N] [--refresh HZ] [--label NAME] [--row Y] [--intervals]
//        present_observer --first RRGGBB [--seconds N] [--label NAME]
// (--row: the screen row to read, for a clip with its squares elsewhere than the top edge;
// --intervals also lists every interval in ms on stderr)
// --first: waits for the screen to show a box of the colour RRGGBB (a clip with a large box of it,
// wherever the player puts its window) and prints the CLOCK_MONOTONIC second of the damage that
// brought it, to be set against the player's start; nothing else is judged.
// Prints one JSON object: frames seen, frames skipped (numbers that never appeared), the interval
// between successive new frames (mean, sd), and the share of frames held for other than exactly
// two refreshes at HZ (30 fps clip at 60 Hz: every frame should last 2 refreshes).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The code squares in clip pixels (1920 wide): 8 of them, 96 px each, along the top edge.
constexpr int kClipWidth = 1920;
constexpr int kBits = 8;
constexpr int kSquare = 96;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Sighting {
    double time;
    int code;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10, refreshHz = 60;
    std::string label = "player";
    bool listIntervals = false;
    int rowWanted = -1;
    long firstColour = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--intervals") listIntervals = true;
        if (i + 1 >= argc) continue;
        if (a == "--seconds")
            seconds = std::atof(argv[++i]);
        else if (a == "--refresh")
            refreshHz = std::atof(argv[++i]);
        else if (a == "--label")
            label = argv[++i];
        else if (a == "--row")
            rowWanted = std::atoi(argv[++i]);
        else if (a == "--first")
            firstColour = std::strtol(argv[++i], nullptr, 16);
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "present_observer: no X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "present_observer: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, root, &attributes);
    const double scale = double(attributes.width) / kClipWidth;
    const int row = rowWanted >= 0 ? rowWanted : int(kSquare * scale / 2);
    std::vector<int> columns;
    for (int b = 0; b < kBits; ++b) columns.push_back(int((b + 0.5) * kSquare * scale));
    const int rowWidth = columns.back() + 1;

    const Damage damage = XDamageCreate(dpy, root, XDamageReportNonEmpty);
    XSync(dpy, False);

    auto readCode = [&]() -> int {
        XImage* image = XGetImage(dpy, root, 0, row, unsigned(rowWidth), 1, AllPlanes, ZPixmap);
        if (!image) return -1;
        int code = 0;
        for (int b = 0; b < kBits; ++b) {
            const unsigned long p = XGetPixel(image, columns[size_t(b)], 0);
            const int g = int((p >> 8) & 0xff);
            if (g > 128) code |= 1 << b;
        }
        XDestroyImage(image);
        return code;
    };

    // The colour anywhere on screen as a box: read on a grid of 64 px, four neighbouring points
    // of it (so not a thin line or a lone pixel of the picture), each within a margin.
    auto boxShown = [&](long rgb) {
        constexpr int kStep = 64;
        const int across = attributes.width / kStep, rows = attributes.height / kStep;
        std::vector<char> hit(size_t(across * rows), 0);
        for (int r = 0; r < rows; ++r) {
            XImage* image = XGetImage(dpy, root, 0, r * kStep + kStep / 2,
                                      unsigned(attributes.width), 1, AllPlanes, ZPixmap);
            if (!image) return false;
            for (int c = 0; c < across; ++c) {
                const unsigned long p = XGetPixel(image, c * kStep + kStep / 2, 0);
                bool near = true;
                for (int shift : {16, 8, 0})
                    near = near &&
                           std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) < 40;
                hit[size_t(r * across + c)] = near;
            }
            XDestroyImage(image);
        }
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < across; ++c)
                if (hit[size_t(r * across + c)] && hit[size_t(r * across + c + 1)] &&
                    hit[size_t((r + 1) * across + c)] && hit[size_t((r + 1) * across + c + 1)])
                    return true;
        return false;
    };
    // Every damage until the time is up or `onDamage` (given the damage's time) says stop.
    const double end = now() + seconds;
    const int fd = ConnectionNumber(dpy);
    auto watchDamage = [&](const std::function<bool(double)>& onDamage) {
        while (now() < end) {
            if (!XPending(dpy)) {
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, 50);
                if (!XPending(dpy)) continue;
            }
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type != damageEvent + XDamageNotify) continue;
            XDamageSubtract(dpy, damage, None, None);
            if (onDamage(now())) return;
        }
    };
    if (firstColour >= 0) {
        double seen = boxShown(firstColour) ? now() : -1;
        if (seen < 0)
            watchDamage([&](double t) {
                if (boxShown(firstColour)) seen = t;
                return seen >= 0;
            });
        XDamageDestroy(dpy, damage);
        XCloseDisplay(dpy);
        std::printf("{\"player\": \"%s\", \"first_seen\": %.4f}\n", label.c_str(), seen);
        return seen < 0 ? 2 : 0;
    }

    std::vector<Sighting> sightings;
    int last = -1;
    long damages = 0;
    watchDamage([&](double t) {
        ++damages;
        const int code = readCode();
        if (code >= 0 && code != last) {
            sightings.push_back({t, code});
            last = code;
        }
        return false;
    });
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);

    // The first sighting may be a frame that was already up when watching began.
    std::vector<double> intervals;
    long skipped = 0, backwards = 0, notTwo = 0;
    const double refresh = 1.0 / refreshHz;
    for (size_t i = 1; i < sightings.size(); ++i) {
        const int step = (sightings[i].code - sightings[i - 1].code + 256) % 256;
        if (step > 128) {
            ++backwards;  // a seek or loop would do this; a steady run should not
            continue;
        }
        skipped += step - 1;
        const double d = sightings[i].time - sightings[i - 1].time;
        intervals.push_back(d * 1e3);
        if (i >= 2 && std::lround(d / refresh) != 2) ++notTwo;
    }
    if (listIntervals) {
        for (double v : intervals) std::fprintf(stderr, "%.1f ", v);
        std::fprintf(stderr, "\n");
    }
    double mean = 0, var = 0;
    for (double v : intervals) mean += v;
    if (!intervals.empty()) mean /= double(intervals.size());
    for (double v : intervals) var += (v - mean) * (v - mean);
    const double sd = intervals.empty() ? 0 : std::sqrt(var / double(intervals.size()));
    const long judged = intervals.size() > 1 ? long(intervals.size()) - 1 : 0;
    std::printf(
        "{\"player\": \"%s\", \"seconds\": %.1f, \"damage_events\": %ld, \"frames_seen\": %zu, "
        "\"frames_skipped\": %ld, \"backwards\": %ld, \"interval_ms\": {\"mean\": %.2f, \"sd\": "
        "%.2f}, \"not_two_refreshes\": %ld, \"not_two_refreshes_pct\": %.1f}\n",
        label.c_str(), seconds, damages, sightings.size(), skipped, backwards, mean, sd, notTwo,
        judged ? 100.0 * double(notTwo) / double(judged) : 0.0);
    return 0;
}
