// The sound feed's ring between the audio track and the real-time audio thread: frames arrive in
// order, never from before the queue's last flush, and the end of the track is asked for only as
// the audio thread taking from the queue itself would have asked. The test plays both sides on
// one thread (the feed's worker is not started), calling the worker's steps itself.
#include "engine/source/SoundFeed.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/model/AudioFrame.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"

namespace zv {
namespace {

// An audio track's output queue and nothing else: frames in, the flush count, the takes.
class QueueTrack final : public PlayerItemTrackProtocol {
  public:
    std::weak_ptr<MEFrame> add(int position) {
        auto frame = std::make_shared<AudioFrame>(4, 1);
        frame->setPosition(position);
        frames_.push_back(frame);
        return frame;
    }
    void flush() {
        frames_.clear();
        ++run_;
    }
    int emptyTakes = 0;  // takes that found nothing: where a real track reports its end

    uint64_t outputRun() const override { return run_; }
    std::shared_ptr<MEFrame> takeFrame(uint64_t& run) override {
        run = run_;
        if (frames_.empty()) {
            ++emptyTakes;
            return nullptr;
        }
        auto frame = frames_.front();
        frames_.pop_front();
        return frame;
    }
    float fps() const override { return 43; }
    int queuedPacketCount() const override { return 0; }
    int queuedFrameCount() const override { return int(frames_.size()); }
    int frameMaxCount() const override { return 16; }
    bool isEndOfFile() const override { return false; }
    MediaType mediaType() const override { return MediaType::audio; }
    bool isLoopModel() const override { return false; }
    void setLoopModel(bool) override {}
    void setEndOfFile(bool) override {}
    std::weak_ptr<CodecCapacityDelegate> delegate() const override { return {}; }
    void setDelegate(std::weak_ptr<CodecCapacityDelegate>) override {}
    void startDecoding() override {}
    void seek(double, FrameStep) override {}
    void enqueuePacket(std::shared_ptr<Packet>) override {}
    std::shared_ptr<MEFrame> nextFrame(const FramePredicate&) override { return nullptr; }
    void shutdown() override {}

  private:
    std::deque<std::shared_ptr<MEFrame>> frames_;
    uint64_t run_ = 0;
};

// The audio thread's side: the position of the frame it would play next, taken; -1 for none.
int64_t play(SoundFeed& feed, QueueTrack& track) {
    const MEFrame* head = feed.head(track.outputRun());
    feed.wake(head == nullptr, false);
    if (head == nullptr) return -1;
    return feed.take()->position();
}

TEST(SoundFeed, FramesComeInOrderAndTheRingTakesOnlyWhatFits) {
    SoundFeed feed("SoundFeedTest");
    QueueTrack track;
    const int total = int(SoundFeed::kRingFrames) + 5;
    for (int i = 0; i < total; ++i) track.add(i);
    feed.fill(track);
    EXPECT_EQ(track.queuedFrameCount(), 5) << "the rest waits in the track's queue";
    for (int i = 0; i < total; ++i) {
        if (i % 4 == 0) feed.fill(track);  // the worker runs now and then
        EXPECT_EQ(play(feed, track), i);
    }
    EXPECT_EQ(play(feed, track), -1);
}

// What the ring held when a seek flushed the queue is never played: it goes back to the worker,
// which drops it (off the audio thread), and the new run's first frame comes next.
TEST(SoundFeed, FramesFromBeforeAFlushAreDroppedByTheWorkerNotPlayed) {
    SoundFeed feed("SoundFeedTest");
    QueueTrack track;
    std::vector<std::weak_ptr<MEFrame>> old;
    for (int i = 0; i < 6; ++i) old.push_back(track.add(i));
    feed.fill(track);
    ASSERT_EQ(play(feed, track), 0);
    track.flush();  // the seek: frames 1 to 5 are in the ring, of the old run
    track.add(100);
    track.add(101);
    // The worker has not run since: the ring holds nothing of the new run.
    EXPECT_EQ(play(feed, track), -1);
    for (size_t i = 1; i < old.size(); ++i)
        EXPECT_FALSE(old[i].expired()) << "frame " << i << " dropped on the audio thread";
    feed.dropSpent();
    for (size_t i = 1; i < old.size(); ++i)
        EXPECT_TRUE(old[i].expired()) << "frame " << i << " kept after the worker's drop";
    feed.fill(track);
    EXPECT_EQ(play(feed, track), 100);
    EXPECT_EQ(play(feed, track), 101);
}

TEST(SoundFeed, TheEndIsAskedForOnlyOnceTheAudioThreadFoundTheRingEmpty) {
    SoundFeed feed("SoundFeedTest");
    QueueTrack track;
    track.add(0);
    track.add(1);
    feed.fill(track);
    feed.fill(track);
    EXPECT_EQ(track.emptyTakes, 0) << "the ring still holds sound: no end yet";
    EXPECT_EQ(play(feed, track), 0);
    EXPECT_EQ(play(feed, track), 1);
    feed.fill(track);
    EXPECT_EQ(track.emptyTakes, 0) << "the last frame is still playing";
    EXPECT_EQ(play(feed, track), -1);
    feed.fill(track);
    EXPECT_EQ(track.emptyTakes, 1) << "asked after the audio thread found nothing";
    feed.fill(track);
    EXPECT_EQ(track.emptyTakes, 1) << "asked once per request that found nothing";
    EXPECT_EQ(play(feed, track), -1);
    feed.fill(track);
    EXPECT_EQ(track.emptyTakes, 2) << "a track that loops hears the end again at each request";
}

}  // namespace
}  // namespace zv
