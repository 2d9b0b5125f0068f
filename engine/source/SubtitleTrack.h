#pragma once
// One subtitle track as the player offers it: a subtitle stream of the film, or a subtitle file
// beside it (or given by the user), which is read and decoded whole when it is added.
//
// Threads: the description is fixed at construction; shown_ and broken_ are atomics written by
// the media source (the caller's thread when choosing, the read thread when a stream fails) and
// read by any thread (the host's menu).
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/MediaPlayerTrack.h"
#include "engine/model/OrvPlayerErrorCode.h"
#include "engine/model/SubtitleFeed.h"

namespace zv {

class AssetTrack;

class SubtitleTrack final : public MediaPlayerTrack {
  public:
    // A stream of the film; `isDefault` and `isForced` are its disposition.
    SubtitleTrack(std::shared_ptr<AssetTrack> asset, bool isDefault, bool isForced);
    // Reads and decodes the file at `path`. A file that cannot be read or decoded still gives a
    // track, one that is not playable; `error` says why. `language`: from the file's name.
    static std::shared_ptr<SubtitleTrack> fromFile(const std::string& path,
                                                   std::optional<std::string> language,
                                                   ErrorPtr& error);
    // The same for a file's bytes already read; `fileName` helps tell the text formats apart.
    static std::shared_ptr<SubtitleTrack> fromBytes(std::string_view bytes,
                                                    const std::string& fileName,
                                                    std::optional<std::string> language,
                                                    ErrorPtr& error);
    // The files beside `filmPath` that belong to it: same base name, a subtitle extension
    // (srt, ass, ssa, vtt), optionally a language between ("film.en.srt"). Sorted by name; with
    // the language each name gives.
    struct SideFile {
        std::string path;
        std::optional<std::string> language;
    };
    static std::vector<SideFile> sideFiles(const std::string& filmPath);
    // The language a subtitle file's name gives ("film.de.ass" → "de"), if any.
    static std::optional<std::string> languageOfFileName(const std::string& fileName,
                                                         const std::string& filmBaseName);

    std::string name() const override { return name_; }
    std::optional<std::string> language() const override { return language_; }
    MediaType mediaType() const override { return MediaType::subtitle; }
    uint32_t codecType() const override { return 0; }
    float nominalFrameRate() const override { return 0; }
    double rotation() const override { return 0; }
    int64_t bitRate() const override { return 0; }
    std::pair<double, double> naturalSize() const override { return {0, 0}; }
    bool isEnabled() const override { return shown_.load(); }
    int32_t bitDepth() const override { return 8; }
    std::optional<std::string> colorPrimaries() const override { return std::nullopt; }
    std::optional<std::string> transferFunction() const override { return std::nullopt; }
    std::optional<std::string> yCbCrMatrix() const override { return std::nullopt; }
    bool isPlayable() const override { return !broken_.load(); }

    // The film's stream; null for a file.
    const std::shared_ptr<AssetTrack>& asset() const { return asset_; }
    bool isDefault() const { return isDefault_; }
    bool isForced() const { return isForced_; }
    bool isFile() const { return !asset_; }
    // A file's decoded content (empty for a stream).
    const std::string& header() const { return header_; }
    const std::vector<SubtitleEvent>& events() const { return events_; }

    void setShown(bool shown) { shown_ = shown; }
    void markBroken() { broken_ = true; }

  private:
    SubtitleTrack() = default;

    std::shared_ptr<AssetTrack> asset_;
    std::string name_;
    std::optional<std::string> language_;
    bool isDefault_ = false;
    bool isForced_ = false;
    std::string header_;
    std::vector<SubtitleEvent> events_;
    std::atomic<bool> shown_{false};
    std::atomic<bool> broken_{false};
};

}  // namespace zv
