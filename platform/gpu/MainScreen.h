#pragma once
#include <utility>

namespace zv::platform {

// The primary screen's frame size in device-independent pixels; (0, 0) without a screen or
// without a running QGuiApplication.
std::pair<double, double> mainScreenSize();

}  // namespace zv::platform
