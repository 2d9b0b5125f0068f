/*
 * Keeps the current track's subtitle events in arrival order and hands each cursor just the part
 * it has not seen. Two counters drive this: version_ moves on every accepted change, generation_
 * only when positions in events_ lose their meaning, which makes take resend header, fonts and all
 * kept events. Events added before start or after stop are dropped.
 */
#include "engine/model/SubtitleFeed.h"

namespace zv {

namespace {
// Must give the same result when an event is added and when it is trimmed, or bytes_ would drift.
size_t bytesOf(const SubtitleEvent& e) {
    size_t n = sizeof(e) + e.line.size();
    for (auto& b : e.bitmaps) n += sizeof(b) + b.pixels.size() * sizeof(uint32_t);
    return n;
}
}  // namespace

void SubtitleFeed::start(std::string header, std::vector<SubtitleFont> fonts, int frameWidth,
                         int frameHeight) {
    std::lock_guard lock(mutex_);
    ++generation_;
    active_ = true;
    header_ = std::move(header);
    fonts_ = std::move(fonts);
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    events_.clear();
    bytes_ = 0;
    ++version_;
}

void SubtitleFeed::stop() {
    std::lock_guard lock(mutex_);
    ++generation_;
    active_ = false;
    header_.clear();
    fonts_.clear();
    events_.clear();
    bytes_ = 0;
    ++version_;
}

void SubtitleFeed::add(SubtitleEvent event) {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    bytes_ += bytesOf(event);
    events_.push_back(std::move(event));
    trim_Locked();
    ++version_;
}

void SubtitleFeed::add(std::vector<SubtitleEvent> events) {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    for (auto& e : events) {
        bytes_ += bytesOf(e);
        events_.push_back(std::move(e));
    }
    trim_Locked();
    ++version_;
}

void SubtitleFeed::trim_Locked() {
    // Halving by count: 200001 events lose the oldest 100000 and keep 100001.
    if (events_.size() <= kMaxEvents && bytes_ <= kMaxBytes) return;
    // The consumer starts afresh from what is kept: the newer half.
    const auto keepFrom = events_.begin() + ptrdiff_t(events_.size() / 2);
    for (auto it = events_.begin(); it != keepFrom; ++it) bytes_ -= bytesOf(*it);
    events_.erase(events_.begin(), keepFrom);
    // The erase shifted every index, so a cursor's next would now skip events.
    ++generation_;
}

bool SubtitleFeed::take(Cursor& cursor, Update& update) {
    // Checked without the lock; a change landing just after is picked up by the following call.
    if (cursor.version == version_.load()) return false;
    std::lock_guard lock(mutex_);
    update = {};
    // Generations start at 1 and a fresh cursor at 0, so its first take is a restart.
    if (cursor.generation != generation_) {
        update.restart = true;
        update.header = header_;
        update.fonts = fonts_;
        update.frameWidth = frameWidth_;
        update.frameHeight = frameHeight_;
        cursor.generation = generation_;
        cursor.next = 0;
    }
    update.active = active_;
    if (cursor.next < events_.size())
        update.events.assign(events_.begin() + ptrdiff_t(cursor.next), events_.end());
    cursor.next = events_.size();
    // Read under the lock that producers hold while raising it, so it matches the events just
    // copied.
    cursor.version = version_.load();
    return true;
}

}  // namespace zv
