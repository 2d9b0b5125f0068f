// Tags and covers as the music window and the desktop's now-playing read them, in the encodings
// files carry them in.
#include "player/MediaTagReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/Media.h"

namespace zv {
namespace {

struct TagCase {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* coverMimeType;  // "" when the file has no cover
    int coverWidth, coverHeight;
};

class MediaTagReaderTest : public ::testing::TestWithParam<TagCase> {};

// PNG's header carries its size at bytes 16-23 (big-endian width, height).
std::pair<int, int> pngSize(const std::vector<uint8_t>& png) {
    if (png.size() < 24) return {0, 0};
    auto word = [&](size_t at) {
        return int(png[at]) << 24 | int(png[at + 1]) << 16 | int(png[at + 2]) << 8 | png[at + 3];
    };
    return {word(16), word(20)};
}

TEST_P(MediaTagReaderTest, ReadsTextsAsUtf8AndTheCover) {
    const TagCase& c = GetParam();
    const auto tags = MediaTagReader::read(test::mediaPath(c.file));
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(tags->title, c.title);
    EXPECT_EQ(tags->artist, c.artist);
    EXPECT_EQ(tags->album, c.album);
    EXPECT_EQ(tags->coverMimeType, c.coverMimeType);
    if (*c.coverMimeType) {
        EXPECT_EQ(pngSize(tags->cover), (std::pair<int, int>{c.coverWidth, c.coverHeight}));
    } else {
        EXPECT_TRUE(tags->cover.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MediaTagReaderTest,
    ::testing::Values(
        // ID3v2.3: UTF-16 texts, the cover as an attached picture.
        TagCase{"music_cover_id3v23.mp3", "Grüße aus Köln", "Anna Müller", "Straßenmusik",
                "image/png", 96, 96},
        // ID3v1 only: Latin-1 bytes, which the demuxer hands on as they are.
        TagCase{"music_id3v1_latin1.mp3", "Straßenfest", "Björk Guðmundsdóttir", "Café", "", 0, 0},
        // FLAC: Vorbis comments on the file and a picture block.
        TagCase{"music_vorbis_cover.flac", "Ærø Ünïcødé", "Zoë Ødegård", "", "image/png", 160, 80},
        // Ogg: the comments belong to the audio stream.
        TagCase{"music_tags.ogg", "Øresund", "Sigur Rós", "", "", 0, 0},
        // No tags at all: empty fields, not a failure.
        TagCase{"music.mp3", "", "", "", "", 0, 0}),
    [](const ::testing::TestParamInfo<TagCase>& param) {
        std::string name = param.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(MediaTagReader, WhatIsNoMediaGivesNothing) {
    test::TempDir dir;
    std::ofstream(dir.file("notes.mp3")) << "shopping: milk, bread\n";
    EXPECT_FALSE(MediaTagReader::read(dir.file("notes.mp3")).has_value());
    EXPECT_FALSE(MediaTagReader::read(dir.file("missing.mp3")).has_value());
    EXPECT_FALSE(MediaTagReader::read("http://127.0.0.1:9/song.mp3").has_value());
    EXPECT_TRUE(MediaTagReader::read("file://" + test::mediaPath("music.mp3")).has_value());
}

TEST(MediaTagReader, TextsBecomeValidUtf8) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"Grüße", "Grüße"},  // UTF-8 stays
        {"Gr\xfc\xdf"
         "e",
         "Grüße"},                          // Latin-1 is read as such
        {"  Caf\xe9 \0\0"s, "Café"},        // padding at the ends goes
        {"\xc0\xaf", "À¯"},                 // an overlong form is no UTF-8
        {"\xed\xa0\x80", "í\u00a0\u0080"},  // nor is a surrogate
        {"😀 ok", "😀 ok"},                   // four bytes are
        {"\xe2\x82", "â\u0082"},            // a sequence cut short is not
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MediaTagReader::toUtf8(in), out) << in;
}

}  // namespace
}  // namespace zv
