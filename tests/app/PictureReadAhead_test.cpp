// The pictures beside the one shown, decoded ahead: what is held, what is let go, and a step in
// the picture window that shows what was decoded ahead.
#include "app/PictureReadAhead.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "AppTestSupport.h"
#include "app/ImagePyramid.h"
#include "app/PictureController.h"
#include "support/Media.h"

namespace zv {
namespace {

// A decoder that records what it was asked for and, for the paths the test holds back, waits
// until they are let through.
struct ScriptedDecode {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, int> calls;  // guarded by mutex
    QStringList held;              // guarded by mutex: paths whose decoding waits
    QString waiting;               // guarded by mutex: the held path being decoded now

    PictureReadAhead::Decode function() {
        return [this](const QString& path, QSize, int) {
            std::unique_lock lock(mutex);
            ++calls[path];
            waiting = held.contains(path) ? path : QString();
            changed.notify_all();
            changed.wait(lock, [&] { return !held.contains(path); });
            waiting.clear();
            LoadedPicture picture;
            picture.error = path;  // stands for the picture: says which file it came from
            return picture;
        };
    }
    void hold(const QString& path) {
        std::lock_guard lock(mutex);
        held.append(path);
    }
    void release(const QString& path) {
        {
            std::lock_guard lock(mutex);
            held.removeAll(path);
        }
        changed.notify_all();
    }
    bool waitUntilDecoding(const QString& path) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting == path; });
    }
    int callsFor(const QString& path) {
        std::lock_guard lock(mutex);
        return calls[path];
    }
};

bool waitUntil(const std::function<bool()>& done) {
    bool held = done();  // the first time it holds is the answer
    for (int i = 0; i < 10000 && !held; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held = done();
    }
    return held;
}

// Both neighbours are decoded once each, the next first; a step takes the picture decoded ahead
// and the worker does not decode it again; asking for other neighbours lets the old ones go.
TEST(PictureReadAhead, DecodesEachNeighbourOnceAndHoldsOnlyTheWantedOnes) {
    ScriptedDecode decode;
    PictureReadAhead ahead(decode.function());
    decode.hold("b");
    ahead.prepare({"b", "a"}, QSize(100, 100));
    ASSERT_TRUE(decode.waitUntilDecoding("b"));
    EXPECT_EQ(decode.callsFor("a"), 0) << "the previous picture came before the next one";
    decode.release("b");
    ASSERT_TRUE(waitUntil([&] { return ahead.isReady("a") && ahead.isReady("b"); }));
    EXPECT_EQ(ahead.heldCount(), 2);

    auto b = ahead.take("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->error, "b");
    EXPECT_FALSE(ahead.take("b")) << "a picture was handed out twice";
    // Standing on b now: c and a are beside it; a is kept, nothing else is held.
    ahead.prepare({"c", "a"}, QSize(100, 100));
    ASSERT_TRUE(waitUntil([&] { return ahead.isReady("c"); }));
    EXPECT_EQ(ahead.heldCount(), 2);
    ahead.prepare({"d", ""}, QSize(100, 100));
    ASSERT_TRUE(waitUntil([&] { return ahead.isReady("d"); }));
    EXPECT_EQ(ahead.heldCount(), 1) << "pictures no longer beside the one shown were kept";
    EXPECT_FALSE(ahead.take("a"));
    for (const char* path : {"a", "b", "c", "d"}) EXPECT_EQ(decode.callsFor(path), 1) << path;
    // Another screen size: what was decoded for the old one is decoded again.
    ahead.prepare({"d"}, QSize(200, 200));
    ASSERT_TRUE(waitUntil([&] { return decode.callsFor("d") == 2 && ahead.isReady("d"); }));
}

// A step to the picture being decoded waits for it instead of decoding it a second time; a
// decoding that is no longer wanted when it ends is thrown away; going away while a decoding
// runs waits for it and ends cleanly.
TEST(PictureReadAhead, WaitsForTheDecodingUnderWayAndDropsWhatIsNoLongerWanted) {
    ScriptedDecode decode;
    std::thread releaser;
    {
        PictureReadAhead ahead(decode.function());
        decode.hold("b");
        ahead.prepare({"b"}, QSize(100, 100));
        ASSERT_TRUE(decode.waitUntilDecoding("b"));
        releaser = std::thread([&] { decode.release("b"); });
        auto b = ahead.take("b");
        releaser.join();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->error, "b");
        EXPECT_EQ(decode.callsFor("b"), 1);

        decode.hold("x");
        ahead.prepare({"x"}, QSize(100, 100));
        ASSERT_TRUE(decode.waitUntilDecoding("x"));
        ahead.prepare({"y"}, QSize(100, 100));
        decode.release("x");
        ASSERT_TRUE(waitUntil([&] { return ahead.isReady("y"); }));
        EXPECT_FALSE(ahead.isReady("x"));
        EXPECT_EQ(ahead.heldCount(), 1);
        EXPECT_FALSE(ahead.take("never asked for"));

        decode.hold("z");
        ahead.prepare({"z"}, QSize(100, 100));
        ASSERT_TRUE(decode.waitUntilDecoding("z"));
        releaser = std::thread([&] { decode.release("z"); });
    }  // the destructor waits for z's decoding to end, whenever it is let through
    releaser.join();
    EXPECT_EQ(decode.callsFor("z"), 1);
}

// Pictures of known sizes, decoded as loadPictureFile() decodes: one of more than the limit
// asked for is refused from its size.
struct SizedDecode {
    std::mutex mutex;
    std::map<QString, QSize> sizes;
    std::map<QString, std::vector<int>> limits;  // guarded by mutex: the limit of each call

    PictureReadAhead::Decode function() {
        return [this](const QString& path, QSize, int limitMiB) {
            QSize size;
            {
                std::lock_guard lock(mutex);
                limits[path].push_back(limitMiB);
                size = sizes.at(path);
            }
            LoadedPicture picture;
            if (qint64(size.width()) * size.height() * 4 > qint64(limitMiB) << 20) {
                picture.error = "too large";
                picture.tooLarge = true;
                return picture;
            }
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::gray);
            picture.picture = ImagePyramid::make(std::move(image));
            return picture;
        };
    }
    std::vector<int> limitsFor(const QString& path) {
        std::lock_guard lock(mutex);
        return limits[path];
    }
};

// The pictures held ahead take no more than their bound in bytes: one that would pass it is
// decoded only within what is left (refused from its size) and then passed over, not decoded
// again at every step; a likelier one makes a less likely one held go; small ones are all held.
TEST(PictureReadAhead, HoldsNoMoreBytesThanItsBoundTheLikeliestFirst) {
    SizedDecode decode;
    const QSize big(1200, 1000), small(100, 100);
    for (const char* path : {"big1", "big2", "big3"}) decode.sizes[path] = big;
    for (const char* path : {"s1", "s2"}) decode.sizes[path] = small;
    const qint64 oneBig = ImagePyramid::make(QImage(big, QImage::Format_RGB32))->bytes();
    const qint64 bound = oneBig * 3 / 2;  // room for one big picture, not two
    PictureReadAhead ahead(decode.function(), bound);

    ahead.prepare({"big1", "big2"}, QSize(100, 100));
    ASSERT_TRUE(waitUntil([&] { return ahead.isReady("big1"); }));
    ASSERT_TRUE(waitUntil([&] { return decode.limitsFor("big2").size() == 1; }));
    EXPECT_FALSE(ahead.take("big2")) << "two big pictures held within room for one";
    EXPECT_EQ(ahead.heldBytes(), oneBig);
    // What was left for the second: less than its pixels.
    EXPECT_LT(qint64(decode.limitsFor("big2").front()) << 20,
              qint64(big.width()) * big.height() * 4);

    // Standing on big2: big3 comes first now, and big1 goes to make room for it.
    ahead.prepare({"big3", "big1"}, QSize(100, 100));
    ASSERT_TRUE(waitUntil([&] { return ahead.isReady("big3"); }));
    EXPECT_FALSE(ahead.isReady("big1"));
    EXPECT_EQ(ahead.heldBytes(), oneBig);
    ahead.prepare({"big3", "big1"}, QSize(100, 100));
    ASSERT_TRUE(ahead.take("big3"));
    EXPECT_EQ(ahead.heldBytes(), 0);
    EXPECT_EQ(decode.limitsFor("big1").size(), 1u)
        << "a picture that does not fit was decoded again";

    ahead.prepare({"s1", "s2"}, QSize(100, 100));
    ASSERT_TRUE(waitUntil([&] { return ahead.isReady("s1") && ahead.isReady("s2"); }));
    EXPECT_EQ(ahead.heldCount(), 2);
    EXPECT_LE(ahead.heldBytes(), bound);
    ahead.prepare({}, QSize(100, 100));
    EXPECT_EQ(ahead.heldBytes(), 0);
}

class PictureStepTest : public test::AppTest {
  protected:
    test::TempDir dir;
    QString picture(const QString& name, QColor colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QDir(QString::fromStdString(dir.file(""))).filePath(name);
        image.save(path, "png");
        return path;
    }
    PictureController* shown() {
        return delegate().window()
                   ? qobject_cast<PictureController*>(delegate().window()->contentViewController())
                   : nullptr;
    }
};

// Stepping through a folder of pictures, each step finds the picture decoded ahead and shows the
// right one; no more than the two beside the one shown are held; the movie window lets them go.
TEST_F(PictureStepTest, EachStepShowsThePictureDecodedAheadAndHoldsNoMore) {
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    QStringList paths;
    for (int i = 0; i < colours.size(); ++i)
        paths << picture(QStringLiteral("p%1.png").arg(i + 1), colours[i]);
    ASSERT_TRUE(delegate().openContent(paths[0]));
    ASSERT_TRUE(test::spinUntil([&] { return delegate().fileList().files().size() == 5; }));
    auto& ahead = delegate().pictureReadAhead();
    auto step = [&](int to, bool forward) {
        ASSERT_TRUE(test::spinUntil([&] { return ahead.isReady(paths[to]); }))
            << "p" << to + 1 << " was not decoded ahead";
        EXPECT_LE(ahead.heldCount(), PictureReadAhead::kMaxHeld);
        ASSERT_TRUE(forward ? delegate().openNext() : delegate().openPrevious());
        EXPECT_FALSE(ahead.isReady(paths[to])) << "the picture shown is still held";
        ASSERT_EQ(shown()->url(), paths[to]);
        EXPECT_EQ(QColor(shown()->nsImage()->full().pixel(5, 5)), colours[to]) << "p" << to + 1;
    };
    for (int i = 1; i < paths.size(); ++i) step(i, true);
    step(3, false);
    step(2, false);
    ASSERT_TRUE(
        test::spinUntil([&] { return ahead.isReady(paths[1]) && ahead.isReady(paths[3]); }));
    EXPECT_EQ(ahead.heldCount(), 2);
}

}  // namespace
}  // namespace zv
