#pragma once
// Where the generated test media lives (ZV_TEST_MEDIA, made by scripts/gen-test-media.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zv::test {

// FFmpeg here is not built with ThreadSanitizer, so its frame and slice threads synchronise in
// ways TSan cannot see and every threaded decode is reported. Under TSan the tests decode on one
// thread; our own threads (read, decode, outputs) are still all there.
template <class Options>
void useSanitizerSafeDecoding(Options& options) {
#if defined(__SANITIZE_THREAD__)
    options.decoderOptions["threads"] = std::string("1");
#else
    (void)options;
#endif
}

inline std::string mediaPath(const std::string& name) {
    const char* dir = std::getenv("ZV_TEST_MEDIA");
    std::string path = std::string(dir ? dir : "build/media") + "/" + name;
    if (!std::filesystem::exists(path)) ADD_FAILURE() << "missing test media " << path;
    return path;
}

// A scratch directory of the test's own, removed at the end.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zv-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace zv::test
