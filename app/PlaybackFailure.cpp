#include "app/PlaybackFailure.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "app/Translations.h"
#include "platform/dispatch/Log.h"

namespace zv {

namespace {

using Code = OrvPlayerErrorCode;

// One row: the engine's code, the media library's result beneath it (none: any), the text.
struct Row {
    Code code;
    std::optional<int> result;
    const char* key;
};

// The table, first match wins; a code without a row of its own falls to "Failure.unknown".
const Row kRows[] = {
    // The end of the input where the file promised more: while opening (cut before its index)
    // and while reading (cut inside its data; what was there has played).
    {Code::formatOpenInput, AVERROR_EOF, "Failure.endsEarly"},
    {Code::readFrame, AVERROR_EOF, "Failure.endsEarly"},
    // The file went, or never could be read (what the file shows now is checked before).
    {Code::formatOpenInput, AVERROR(ENOENT), "Failure.removed"},
    {Code::formatOpenInput, AVERROR(EACCES), "Failure.noPermission"},
    // Opening was refused for what the file is: a playlist or manifest naming other files or
    // addresses (both players say so with this result; an unreadable file is caught above).
    {Code::formatOpenInput, AVERROR(EPERM), "Failure.refersElsewhere"},
    {Code::formatOpenInput, AVERROR(EISDIR), "Failure.folder"},
    {Code::formatOpenInput, AVERROR(EPROTONOSUPPORT), "Failure.notLocal"},
    {Code::formatOpenInput, AVERROR(ENOMEM), "Failure.memory"},
    {Code::formatCreate, std::nullopt, "Failure.memory"},
    {Code::codecContextCreate, std::nullopt, "Failure.memory"},
    // Something, but not media we read.
    {Code::formatOpenInput, std::nullopt, "Failure.unreadable"},
    {Code::formatFindStreamInfo, AVERROR_STREAM_NOT_FOUND, "Failure.nothingToPlay"},
    {Code::formatFindStreamInfo, std::nullopt, "Failure.unreadable"},
    {Code::videoTracksUnplayable, std::nullopt, "Failure.nothingToPlay"},
    // Reading on failed.
    {Code::readFrame, AVERROR(EIO), "Failure.readError"},
    {Code::readFrame, std::nullopt, "Failure.damaged"},
    // Media we know of but cannot decode, or data the decoders refused.
    {Code::codecContextSetParam, std::nullopt, "Failure.codec"},
    {Code::codecContextFindDecoder, std::nullopt, "Failure.codec"},
    {Code::codesContextOpen, std::nullopt, "Failure.codec"},
    {Code::codecVideoSendPacket, std::nullopt, "Failure.damaged"},
    {Code::codecAudioSendPacket, std::nullopt, "Failure.damaged"},
    {Code::codecVideoReceiveFrame, std::nullopt, "Failure.damaged"},
    {Code::codecAudioReceiveFrame, std::nullopt, "Failure.damaged"},
    {Code::auidoSwrInit, std::nullopt, "Failure.sound"},
    {Code::codecSubtitleSendPacket, std::nullopt, "Failure.subtitles"},
    {Code::subtitleUnEncoding, std::nullopt, "Failure.subtitles"},
    {Code::subtitleUnParse, std::nullopt, "Failure.subtitles"},
    {Code::subtitleFormatUnSupport, std::nullopt, "Failure.subtitles"},
};
constexpr const char* kUnknown = "Failure.unknown";
// A film's picture that no decoder here reads, while its sound plays.
constexpr const char* kVideoCodec = "Failure.videoCodec";

QString localPath(const QString& pathOrUrl) {
    const QUrl url(pathOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : pathOrUrl;
}

// What the file shows now, when that says more than the engine's code: none when it looks fine.
const char* fileFact(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists()) return "Failure.removed";
    if (file.isDir()) return "Failure.folder";
    if (!file.isReadable()) return "Failure.noPermission";
    if (file.isFile() && file.size() == 0) return "Failure.empty";
    return nullptr;
}

}  // namespace

const char* PlaybackFailure::messageKey(const QString& path, const ErrorPtr& error) {
    const QUrl url(path);
    if (url.scheme().isEmpty() || url.isLocalFile())
        if (const char* fact = fileFact(localPath(path))) return fact;
    if (!error || error->domain() != kOrvPlayerErrorDomain) return kUnknown;
    const auto code = orvPlayerErrorCode(int(error->code()));
    if (!code) return kUnknown;
    const auto underlying = error->underlying();
    const std::optional<int> result = underlying && underlying->domain() == kFFmpegErrorDomain
                                          ? std::optional<int>(int(underlying->code()))
                                          : std::nullopt;
    for (const Row& row : kRows)
        if (row.code == *code && (!row.result || row.result == result)) return row.key;
    return kUnknown;
}

const char* PlaybackFailure::trackMessageKey(MediaType type, const ErrorPtr& error) {
    const auto code = error && error->domain() == kOrvPlayerErrorDomain
                          ? orvPlayerErrorCode(int(error->code()))
                          : std::nullopt;
    // No decoder here for it, or the decoder would not open (the failure table's codec rows).
    const bool noDecoder =
        code && (*code == Code::codecContextSetParam || *code == Code::codecContextFindDecoder ||
                 *code == Code::codesContextOpen);
    if (noDecoder) return type == MediaType::video ? kVideoCodec : "Failure.sound";
    return "Failure.damaged";
}

QString PlaybackFailure::trackMessage(const QString& path, MediaType type, const ErrorPtr& error) {
    const QString name = QFileInfo(localPath(path)).fileName();
    return localized(trackMessageKey(type, error)).arg(name.isEmpty() ? path : name);
}

QString PlaybackFailure::message(const QString& path, const ErrorPtr& error) {
    const QString name = QFileInfo(localPath(path)).fileName();
    return localized(messageKey(path, error)).arg(name.isEmpty() ? path : name);
}

std::string PlaybackFailure::technicalText(const ErrorPtr& error) {
    if (!error) return "no reason given";
    std::string text =
        error->description() + " (" + error->domain() + " " + std::to_string(error->code());
    if (const auto underlying = error->underlying())
        text += "; " + underlying->domain() + " " + std::to_string(underlying->code()) + ": " +
                underlying->description();
    return text + ")";
}

void PlaybackFailure::log(const QString& path, const ErrorPtr& error) {
    platform::logMessage("player", localPath(path).toStdString() + ": " + technicalText(error));
}

const std::vector<const char*>& PlaybackFailure::allKeys() {
    static const std::vector<const char*> keys = [] {
        std::vector<const char*> all{kUnknown,         "Failure.removed",
                                     "Failure.folder", "Failure.noPermission",
                                     "Failure.empty",  kVideoCodec};
        for (const Row& row : kRows)
            if (std::find_if(all.begin(), all.end(),
                             [&](const char* k) { return std::string(k) == row.key; }) == all.end())
                all.push_back(row.key);
        return all;
    }();
    return keys;
}

}  // namespace zv
