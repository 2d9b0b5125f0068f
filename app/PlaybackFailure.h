#pragma once
// What the user is told when a film or song does not play: the file's name, what is wrong in
// plain words and, where there is something, what to do. One table maps the engine's error
// codes, with the media library's result beneath them, to the texts' localisation keys; what the
// file itself shows at that moment (gone, a folder, unreadable, empty) comes first, since the
// engine's codes say only where the opening stopped. The engine's own words go to the log
// (category "player"), not to the user.
//
// Threads: main thread (the texts come from the application's translation tables).
#include <QString>
#include <string>
#include <vector>

#include "engine/model/MediaType.h"
#include "engine/model/OrvPlayerErrorCode.h"

namespace zv {

class PlaybackFailure {
  public:
    // The localisation key of the text for a failure of the file at `path` (a path or a file
    // URL); `error` may be null (the player gave no reason).
    static const char* messageKey(const QString& path, const ErrorPtr& error);
    // That text with the file's name in it.
    static QString message(const QString& path, const ErrorPtr& error);
    // The key of the text for a film's stream of `type` that does not play while the rest does:
    // a picture or a sound no decoder here reads, or a stream damaged past decoding.
    static const char* trackMessageKey(MediaType type, const ErrorPtr& error);
    // That text with the file's name in it.
    static QString trackMessage(const QString& path, MediaType type, const ErrorPtr& error);
    // The engine's words for the log: its description, the code, and the media library's text
    // and result beneath, e.g. "avformat can't open input (OrvPlayerErrorDomain 2; FFmpegDomain
    // -1094995529: Invalid data found when processing input)".
    static std::string technicalText(const ErrorPtr& error);
    // Writes the failure of `path` to the log.
    static void log(const QString& path, const ErrorPtr& error);

    // Every key messageKey can give, for the translation check.
    static const std::vector<const char*>& allKeys();
};

}  // namespace zv
