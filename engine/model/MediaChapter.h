#pragma once
// A chapter as the container names it (Matroska, MP4): where it starts and ends on the film's
// timeline and its title (empty when the file gives none).
#include <string>

namespace zv {

struct MediaChapter {
    double startSeconds = 0;
    double endSeconds = 0;
    std::string title;
    friend bool operator==(const MediaChapter&, const MediaChapter&) = default;
};

}  // namespace zv
