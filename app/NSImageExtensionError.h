#pragma once
namespace zv {

// Why a picture could not be saved as PNG.
enum class NSImageExtensionError {
    unwrappingPNGRepresentationFailed,  // the picture could not be turned into PNG data
};

}  // namespace zv
