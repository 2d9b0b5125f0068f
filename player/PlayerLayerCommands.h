#pragma once
// The player layer's commands: volume, mute, play rate and the display mode as the user changes
// them, and the desktop's remote media commands, which go first to the host's route (the movie
// window's command table) and are carried out here when the route does not take them. It acts
// on the session's player and state; it holds only the user's display-mode pick.
//
// Threads: main thread only.
#include <functional>
#include <optional>

#include "engine/model/OrvOptions.h"
#include "platform/desktop/RemoteCommandCenter.h"

namespace zv {

class PlayerDesktopBridge;
class PlayerSession;

// How the picture is shown: flat, on the sphere (360°), on the sphere with each eye's half of a
// stereo film (VR), or that for two eyes side by side (VR box).
enum class PlayerDisplayMode { plane, sphere, vr, vrBox };

class PlayerLayerCommands {
  public:
    // Seek forward / backward remote commands move by this share of the duration.
    static constexpr double kRemoteSeekFraction = 0.01;
    // The play rates set, from a key or the desktop alike: slower than a quarter the sound is no
    // longer speech, faster than four times the pictures cannot keep up.
    static constexpr float kMinimumRate = 0.25f;
    static constexpr float kMaximumRate = 4.0f;

    using SoundChanged = std::function<void(float volume, bool muted)>;
    using RateChanged = std::function<void(float rate)>;
    using RemoteCommandRoute = std::function<bool(const platform::RemoteCommandEvent& event)>;

    // Both outlive the commands; the callbacks tell the layer's listeners.
    PlayerLayerCommands(PlayerSession& session, PlayerDesktopBridge& desktop,
                        SoundChanged soundChanged, RateChanged rateChanged);

    void setPlaybackVolume(float volume);
    void setMuted(bool muted);
    void setPlaybackRate(float rate);
    float playbackVolume() const;
    bool isMuted() const;
    std::optional<double> playbackPosition() const;

    void setDisplayMode(PlayerDisplayMode mode);
    PlayerDisplayMode displayMode() const;
    // The user's pick written into options about to open (none: the film chooses).
    void applyDisplayPick(OrvOptions* options) const;
    bool zoomView(int steps);

    void setRemoteCommandRoute(RemoteCommandRoute route) { remoteRoute_ = std::move(route); }
    platform::RemoteCommandHandlerStatus remoteCommandAction(
        const platform::RemoteCommandEvent& event);

  private:
    PlayerSession& session_;
    PlayerDesktopBridge& desktop_;
    SoundChanged soundChanged_;
    RateChanged rateChanged_;
    std::optional<PlayerDisplayMode> displayPick_;  // the user's
    RemoteCommandRoute remoteRoute_;
};

}  // namespace zv
