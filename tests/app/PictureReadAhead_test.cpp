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
        return [this](const QString& path, QSize) {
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
