// A local file reads that file and nothing else, in both players: a playlist or streaming
// manifest disguised as a film may not make either open a network connection or read another
// file, and is reported as refused.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BothPlayers.h"
#include "engine/model/OrvPlayerErrorCode.h"
#include "player/OrvMEPlayer.h"
#include "player/PlayerTestSupport.h"
#include "support/Media.h"
#include "sysplayer/OrvAVPlayer.h"

extern "C" {
#include <libavutil/error.h>
}

namespace zv {
namespace {

using test::pumpUntil;

// A listener on a loopback port that counts the connections made to it.
class LoopbackListener {
  public:
    LoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 64) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }
    // Connections made so far: every one is in the queue, even if its client has closed it.
    int connections() {
        for (int client; (client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            close(client);
            ++accepted_;
        }
        return accepted_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    int accepted_ = 0;
};

// Counts the opens of one file by any process.
class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool watching() const { return watch_ >= 0; }
    int opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->mask & IN_OPEN) ++opens_;
                p += sizeof(inotify_event) + event->len;
            }
        return opens_;
    }

  private:
    int fd_ = -1;
    int watch_ = -1;
    int opens_ = 0;
};

struct Disguise {
    const char* name;
    // The file's text, with PORT for the listener's port and ENTRY for the watched file's URI.
    const char* text;
};

std::string filled(std::string text, int port, const std::string& entry) {
    for (size_t at; (at = text.find("PORT")) != std::string::npos;)
        text.replace(at, 4, std::to_string(port));
    for (size_t at; (at = text.find("ENTRY")) != std::string::npos;) text.replace(at, 5, entry);
    return text;
}

const Disguise kDisguises[] = {
    {"HLS manifest, network entry first",
     "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n"
     "http://127.0.0.1:PORT/a.ts\n#EXTINF:10.0,\nENTRY\n#EXT-X-ENDLIST\n"},
    {"HLS manifest, file entry first",
     "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nENTRY\n"
     "#EXTINF:10.0,\nhttp://127.0.0.1:PORT/b.ts\n#EXT-X-ENDLIST\n"},
    {"DASH manifest",
     "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
     "mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" "
     "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
     "<BaseURL>http://127.0.0.1:PORT/</BaseURL>\n<Period>\n"
     "<AdaptationSet mimeType=\"video/mp4\" codecs=\"avc1.64001e\">\n"
     "<Representation id=\"1\" bandwidth=\"100000\" width=\"320\" height=\"240\">\n"
     "<BaseURL>v.mp4</BaseURL>\n<SegmentBase indexRange=\"0-100\"/>\n</Representation>\n"
     "</AdaptationSet>\n</Period>\n</MPD>\n"},
};

// The same test in a child process of this program with GStreamer's playbin3 as "playbin": it
// follows manifests here (the older playbin gives up on this version's adaptive demuxers by
// itself), and users may choose it with USE_PLAYBIN3. GStreamer reads the variable once, when
// playbin is first made, so it is set for the child only. Its exit status; -1 when it could not
// be run.
int runWithPlaybin3() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("USE_PLAYBIN3=", 0) != 0) env.emplace_back(*e);
    env.emplace_back("USE_PLAYBIN3=1");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=LocalFileSafety.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(LocalFileSafety, DisguisedManifestsOpenNoConnectionAndNoOtherFileInEitherPlayer) {
    if (!std::getenv("USE_PLAYBIN3")) {
        EXPECT_EQ(runWithPlaybin3(), 0) << "with playbin3";
    }
    test::guiApp();
    test::TempDir tmp;
    const std::string entry = tmp.file("entry.ts");
    std::ofstream(entry) << "not read";
    OpenWatch watch(entry);
    ASSERT_TRUE(watch.watching());
    LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);

    for (const Disguise& disguise : kDisguises) {
        SCOPED_TRACE(disguise.name);
        const std::string path = tmp.file("holiday_f.mp4");
        std::ofstream(path, std::ios::trunc)
            << filled(disguise.text, listener.port(), "file://" + entry);
        for (const test::PlayerKind& kind : test::kBothPlayers) {
            SCOPED_TRACE(kind.name);
            const int connectionsBefore = listener.connections();
            const int opensBefore = watch.opens();
            auto recorder = std::make_shared<test::PlayerRecorder>();
            auto player = kind.make(path, std::make_shared<OrvOptions>());
            player->setDelegate(recorder);
            player->prepare();
            player->play();
            const bool ended = pumpUntil([&] { return recorder->finished > 0; }, 30000);
            EXPECT_TRUE(ended) << "the file was neither refused nor played";
            // Refused as a file that names others, with the same error from both players.
            if (ended) {
                ASSERT_NE(recorder->lastError, nullptr);
                EXPECT_EQ(recorder->lastError->domain(), kOrvPlayerErrorDomain);
                EXPECT_EQ(recorder->lastError->code(), int(OrvPlayerErrorCode::formatOpenInput));
                ASSERT_NE(recorder->lastError->underlying(), nullptr);
                EXPECT_EQ(recorder->lastError->underlying()->code(), AVERROR(EPERM));
                EXPECT_EQ(recorder->prepared, 0);
            }
            // Once shut down, nothing of this player can connect or open any more.
            player->shutdown();
            player.reset();
            EXPECT_EQ(listener.connections() - connectionsBefore, 0);
            EXPECT_EQ(watch.opens() - opensBefore, 0);
        }
    }
    test::pumpFor(50);  // deferred deletions of the views
}

}  // namespace
}  // namespace zv
