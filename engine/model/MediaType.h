#pragma once

namespace zv {

enum class MediaType { audio, video, subtitle };

}  // namespace zv
