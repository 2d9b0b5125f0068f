#pragma once
// The sound settings a player forwards to its audio output: rate, volume, mute and the dynamics
// processor's settings. Each reads or writes the output's unit parameter at once; nothing is
// cached, so a value read back is the one the sound is processed with.
namespace zv {

class AudioPlayer {
  public:
    virtual ~AudioPlayer() = default;

    // Playback rate; 1 is normal speed. Changes tempo, never pitch. Write only.
    virtual void setPlaybackRate(float rate) = 0;

    // Linear gain, 0...1.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;

    virtual bool isMuted() const = 0;
    virtual void setIsMuted(bool muted) = 0;

    // Dynamics processor, seconds.
    virtual float attackTime() const = 0;
    virtual void setAttackTime(float seconds) = 0;
    virtual float releaseTime() const = 0;
    virtual void setReleaseTime(float seconds) = 0;

    // Dynamics processor: compression threshold in dB relative to full scale.
    virtual float threshold() const = 0;
    virtual void setThreshold(float decibels) = 0;

    // Dynamics processor: downward expansion ratio below the expansion threshold.
    virtual float expansionRatio() const = 0;
    virtual void setExpansionRatio(float ratio) = 0;

    // Dynamics processor: overall gain in dB.
    virtual float masterGain() const = 0;
    virtual void setMasterGain(float decibels) = 0;
};

}  // namespace zv
