// The buffering verdicts: when reading goes on or pauses, and what counts as playable.
#include "engine/source/BufferingPolicy.h"

#include <gtest/gtest.h>

#include "engine/pipeline/PlayerItemTrackProtocol.h"

namespace zv {
namespace {

// A track as the policy sees it: its counts and bytes, nothing decoded.
class CountedTrack final : public PlayerItemTrackProtocol {
  public:
    float fps() const override { return fps_; }
    int queuedPacketCount() const override { return packets_; }
    int queuedFrameCount() const override { return 0; }
    int frameMaxCount() const override { return 8; }
    bool isEndOfFile() const override { return false; }
    MediaType mediaType() const override { return MediaType::video; }
    int64_t queuedPacketBytes() const override { return bytes_; }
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

    float fps_ = 25;
    int packets_ = 0;
    int64_t bytes_ = 0;
};

// A stream that claims far more pictures a second than its packets hold (or packets of tens of
// megabytes each) must not have the whole file read in before it counts as playable: past a
// byte bound it plays, and the read pauses there.
TEST(BufferingPolicy, ReadAheadThatIsNotYetPlayableIsBoundedByBytes) {
    auto options = std::make_shared<OrvOptions>();
    auto policy = std::make_shared<BufferingPolicy>(options, "BufferingPolicyTest", [] {});
    policy->bind(policy);
    CountedTrack track;
    track.fps_ = 1000;
    track.packets_ = 40;
    const std::vector<const CapacityProtocol*> capacities{&track};

    track.bytes_ = int64_t(8) << 20;
    auto verdict = policy->capacityChanged(track, capacities, 0, 0);
    ASSERT_TRUE(verdict.report);
    EXPECT_FALSE(verdict.report->isPlayable) << "40 packets of a claimed 1000 a second";
    EXPECT_EQ(verdict.reading, BufferingPolicy::Reading::resume);

    track.bytes_ = int64_t(80) << 20;
    verdict = policy->capacityChanged(track, capacities, 0, 0);
    ASSERT_TRUE(verdict.report);
    EXPECT_TRUE(verdict.report->isPlayable) << "80 MB read ahead and still not playable";
    EXPECT_EQ(verdict.reading, BufferingPolicy::Reading::pause);
}

}  // namespace
}  // namespace zv
