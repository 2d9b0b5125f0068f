#pragma once
// How a video track that cannot decode in real time keeps its pictures with the sound. Every
// picture that leaves the decoder is compared with the clock the outputs show pictures by: one
// that is already late goes no further (it would only be drawn late, and its upload and drawing
// take the time the next pictures need), and while pictures keep coming out late the decoder is
// told to skip work before it is done, a step at a time: the pictures no other picture refers
// to, then every bidirectionally predicted picture (both keep the pictures shown evenly spaced).
// Only when that is far from enough and the pictures are a second behind does it go on to the
// next key frame, skipping everything before it, and start again from there. Once the pictures
// come out ahead of the clock again for a while, it steps back one step at a time. The view's
// side counts too: pictures handed to it late (drawing them cannot keep up) make the decoder
// skip more and drop what would be drawn late. So an overloaded machine
// drops pictures evenly, from the decoder on, instead of showing every picture a fixed distance
// behind the sound.
//
// A picture is never dropped when the last one passed on is more than kLongestGapSeconds older:
// a decoder that is late on every picture still shows one now and then, never a frozen picture.
//
// Threads: the decoding thread of its track only. No clock of its own: each call is given the
// outputs' clock, so tests drive it with any sequence of times.
#include <optional>

#include "engine/decode/DecodeProtocol.h"
#include "engine/pipeline/CodecCapacityDelegate.h"

namespace zv {

class DecodeCatchUp {
  public:
    // A picture this late when it leaves the decoder is dropped: shown, it would be further off
    // the sound than the eye tolerates (about two refreshes, with a refresh to spare to be drawn).
    static constexpr double kDropLateSeconds = 0.035;
    // Pictures leaving the decoder later than this (already due) make it skip the non-reference
    // ones; later than kDropLateSeconds, the bidirectional ones too.
    static constexpr double kBehindSeconds = 0.0;
    // Pictures handed to the view later than this mean the drawing side cannot keep up with what
    // is decoded (the decoder's lead is eaten in the queue): skip more, as for late decoding. A
    // picture is handed on within a refresh of its due time when all is well.
    static constexpr double kShownLateSeconds = 0.035;
    // Only this far behind do non-key pictures go as well, until the next key frame: even
    // skipping every bidirectional one was not enough, and nothing else catches up.
    static constexpr double kFarBehindSeconds = 1.0;
    // After a change of skipping, this much of the stream is decoded before the next step up: the
    // decoder's own delay (frame threads) must pass before the change shows.
    static constexpr double kSettleSeconds = 0.25;
    // A step back needs pictures this far ahead of the clock ...
    static constexpr double kAheadSeconds = 0.05;
    // ... without a break, over this much of the stream: stepping back too soon only falls behind
    // again, which drops in bursts instead of evenly.
    static constexpr double kCalmSeconds = 2.0;
    // However late the pictures, no more than this much of the stream passes without one shown.
    static constexpr double kLongestGapSeconds = 0.25;

    // A picture at pictureSeconds has left the decoder; `outputs` is where the outputs stand,
    // nothing while no running clock stands for them (no sound, waiting for the first picture, a
    // seek under way). True: drop the picture.
    bool pictureDecoded(double pictureSeconds, std::optional<PresentationClock> outputs);
    // What the decoder should skip from now on.
    SkipFrames skip() const { return skip_; }
    // A seek or a new pass: decode everything again, forget the past.
    void reset() { *this = DecodeCatchUp(); }

  private:
    void change(SkipFrames skip, double pictureSeconds);

    SkipFrames skip_ = SkipFrames::none;
    std::optional<double> changedAt_;     // picture time of the last change of skipping
    std::optional<double> aheadSince_;    // first picture of the current run ahead of the clock
    std::optional<double> lastPassedOn_;  // picture time of the last picture not dropped
};

}  // namespace zv
