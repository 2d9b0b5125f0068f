/*
 * Collects decoded subtitle events under one mutex and hands a polling consumer only what it has
 * not yet copied. Starting, stopping and trimming advance the generation, because they invalidate
 * the consumer's index into the event list; plain additions only append. Each of these changes
 * also raises the version before the lock is released, and taking compares that number first.
 * Additions outside a start and stop pair are dropped.
 */
#include "engine/model/SubtitleFeed.h"

#include <algorithm>
#include <cstdlib>

namespace zv {

std::string subtitleEventKey(const SubtitleEvent& e) {
    std::string key = std::to_string(e.startMs) + ':' + std::to_string(e.durationMs) + ':';
    if (!e.line.empty()) {
        // Cuts through the first comma, so "12,0,Default" and "3,0,Default" both leave
        // "0,Default"; a line without a comma is used whole.
        const size_t comma = e.line.find(',');
        key += comma == std::string::npos ? e.line : e.line.substr(comma + 1);
    }
    for (const auto& b : e.bitmaps)
        key += '|' + std::to_string(b.x) + ',' + std::to_string(b.y) + ',' +
               std::to_string(b.width) + ',' + std::to_string(b.height);
    return key;
}

size_t SubtitleFeed::bytesOf(const SubtitleEvent& e) {
    size_t n = sizeof(e) + e.line.size();
    for (auto& b : e.bitmaps) n += sizeof(b) + (b.pixels ? b.pixels->size() * sizeof(uint32_t) : 0);
    return n;
}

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
    bitmapStarts_.clear();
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
    bitmapStarts_.clear();
    bytes_ = 0;
    ++version_;
}

void SubtitleFeed::add(SubtitleEvent event, std::optional<int64_t> nearMs) {
    std::lock_guard lock(mutex_);
    if (!active_) return;
    const int64_t near = nearMs.value_or(event.startMs);
    add_Locked(std::move(event));
    trim_Locked(near);
    ++version_;
}

void SubtitleFeed::add(std::vector<SubtitleEvent> events, std::optional<int64_t> nearMs) {
    std::lock_guard lock(mutex_);
    if (!active_ || events.empty()) return;
    const int64_t near = nearMs.value_or(events.back().startMs);
    for (auto& e : events) add_Locked(std::move(e));
    trim_Locked(near);
    ++version_;
}

void SubtitleFeed::add_Locked(SubtitleEvent event) {
    // A bitmap track shows one picture at a time, the last that started: a second event of the
    // same start (read again after a seek, or handed again from what the source keeps) is the
    // same picture.
    if (frameWidth_ > 0 && !bitmapStarts_.insert(event.startMs).second) return;
    bytes_ += bytesOf(event);
    events_.push_back(std::move(event));
}

void SubtitleFeed::trim_Locked(int64_t nearMs) {
    if (events_.size() <= kMaxEvents && bytes_ <= maxBytes_) return;
    // The nearest first; what lies beyond half the bounds goes. The consumer starts afresh.
    auto distance = [nearMs](const SubtitleEvent& e) { return std::llabs(e.startMs - nearMs); };
    std::stable_sort(events_.begin(), events_.end(),
                     [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    size_t kept = 0, bytes = 0;
    while (kept < events_.size() && kept < kMaxEvents / 2) {
        const size_t n = bytesOf(events_[kept]);
        // The nearest event stays even if it alone exceeds half the bound. With a 32 MiB bound and
        // events of 10, 5, 4 and 20 MiB by distance, the first two stay: adding the third would
        // make 19, above 16.
        if (kept > 0 && bytes + n > maxBytes_ / 2) break;
        bytes += n;
        ++kept;
    }
    // Forgetting these starts lets the same pictures be added again later; for text tracks the set
    // is empty.
    for (size_t i = kept; i < events_.size(); ++i) bitmapStarts_.erase(events_[i].startMs);
    events_.resize(kept);
    // Back in time order, as the consumer would have had them.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const auto& a, const auto& b) { return a.startMs < b.startMs; });
    bytes_ = bytes;
    // Sorting and cutting moved the events, so a cursor's index no longer fits. The calling add
    // raises the version.
    ++generation_;
}

size_t SubtitleFeed::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

bool SubtitleFeed::take(Cursor& cursor, Update& update) {
    // Checked without the lock; on false, `update` keeps its old contents.
    if (cursor.version == version_.load()) return false;
    std::lock_guard lock(mutex_);
    update = {};
    // A new cursor holds generation 0 while the feed begins at 1, so its first take is a restart.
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
    // After taking five events, two more added are copied from index 5.
    cursor.next = events_.size();
    cursor.version = version_.load();
    return true;
}

}  // namespace zv
