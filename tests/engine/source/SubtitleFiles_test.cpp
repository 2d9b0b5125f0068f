// Subtitle files as the media source reads them: their text encodings, the language their name
// gives, and what a file that is no subtitle at all becomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/source/SubtitleText.h"
#include "engine/source/SubtitleTrack.h"
#include "support/Media.h"

namespace zv {
namespace {

// "Grüße €" in UTF-8.
const std::string kText =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC";

// Each unit is split with shifts and not copied from memory, so the result does not depend on the
// byte order of the machine. U+20AC comes out as AC 20 little-endian and as 20 AC big-endian. The
// mark is put in front as given and is not checked against `bigEndian`, so the caller has to pair
// the two.
std::string utf16(const std::string& bom, bool bigEndian, const std::u16string& text) {
    std::string out = bom;
    for (char16_t c : text) {
        const char hi = char(c >> 8), lo = char(c & 0xff);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

struct EncodingCase {
    const char* what;
    std::string bytes;
    SubtitleTextEncoding encoding;
};

// Every row spells the same words as kText, which lets the tests compare each result with that one
// string. The 8-bit row is split before its "e" because a \x escape takes in every hex digit that
// follows, and "e" is one.
std::vector<EncodingCase> encodingCases() {
    return {
        {"UTF-8", kText, SubtitleTextEncoding::utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kText, SubtitleTextEncoding::utf8},
        {"UTF-16 little-endian", utf16("\xFF\xFE", false, u"Gr\u00FC\u00DFe \u20AC"),
         SubtitleTextEncoding::utf16le},
        {"UTF-16 big-endian", utf16("\xFE\xFF", true, u"Gr\u00FC\u00DFe \u20AC"),
         SubtitleTextEncoding::utf16be},
        {"Windows-1252",
         "Gr\xFC\xDF"
         "e \x80",
         SubtitleTextEncoding::windows1252},
    };
}

TEST(SubtitleText, EveryEncodingComesOutAsTheSameUtf8) {
    for (const auto& c : encodingCases()) {
        EXPECT_EQ(subtitleTextEncoding(c.bytes), c.encoding) << c.what;
        EXPECT_EQ(subtitleTextAsUtf8(c.bytes), kText) << c.what;
    }
    // Bytes that only look like UTF-8 at first (a lead byte without its continuation, an
    // overlong form) are taken as the 8-bit encoding, each byte a character.
    EXPECT_EQ(subtitleTextEncoding("caf\xC3"), SubtitleTextEncoding::windows1252);
    // C0 AF carries the bits of 2F, a plain slash, in two bytes where one is enough. UTF-8 forbids
    // such forms, so the check has to look at more than lead and continuation bits.
    EXPECT_EQ(subtitleTextEncoding("\xC0\xAF"), SubtitleTextEncoding::windows1252);
}

TEST(SubtitleTrack, FileNamesGiveTheLanguageBetweenTheFilmsNameAndTheExtension) {
    struct Case {
        const char* file;
        std::optional<std::string> language;
    };
    // The language is the part right after the film's name and a dot, given in lower case ("DE"
    // gives "de"). Further parts such as "forced" are passed over, but "forced" or "2" in the
    // language's own place gives none. "filmx" shows that a name which merely begins like the
    // film's does not match.
    for (const Case& c : {Case{"film.srt", std::nullopt}, Case{"film.en.srt", "en"},
                          Case{"film.DE.ass", "de"}, Case{"film.deu.vtt", "deu"},
                          Case{"film.pt.forced.srt", "pt"}, Case{"film.forced.srt", std::nullopt},
                          Case{"film.2.srt", std::nullopt}, Case{"filmx.en.srt", std::nullopt}})
        EXPECT_EQ(SubtitleTrack::languageOfFileName(c.file, "film"), c.language) << c.file;
}

class SubtitleFileTest : public ::testing::Test {
  protected:
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path goes to a reader. Binary mode keeps the bytes as given. Writing a name again
    // replaces the old contents, which the loops below use with "film.srt".
    std::string write(const std::string& name, const std::string& bytes) {
        const auto path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempDir dir_;
};

TEST_F(SubtitleFileTest, SubRipInEachEncodingDecodesToTheSameWords) {
    for (const auto& c : encodingCases()) {
        // The cue's own lines in the case's encoding: the words are what differs.
        std::string bytes;
        const std::string cue = "1\n00:00:01,000 --> 00:00:02,500\n";
        // In UTF-16 the number and time lines need two bytes per character as well, so the narrow
        // `cue` cannot be put in front of the case's bytes. The whole file is encoded anew
        // instead.
        if (c.encoding == SubtitleTextEncoding::utf16le ||
            c.encoding == SubtitleTextEncoding::utf16be) {
            const bool big = c.encoding == SubtitleTextEncoding::utf16be;
            bytes = utf16(big ? "\xFE\xFF" : "\xFF\xFE", big,
                          u"1\n00:00:01,000 --> 00:00:02,500\nGr\u00FC\u00DFe \u20AC\n\n");
        } else {
            // A byte order mark counts only at the very start of a file. The marked case therefore
            // has its 3 bytes taken off the words and put before the cue number; the other cases
            // are appended unchanged.
            const bool bom = c.bytes.rfind("\xEF\xBB\xBF", 0) == 0;
            bytes = (bom ? "\xEF\xBB\xBF" : "") + cue + c.bytes.substr(bom ? 3 : 0) + "\n\n";
        }
        ErrorPtr error;
        auto track = SubtitleTrack::fromFile(write("film.srt", bytes), std::nullopt, error);
        ASSERT_TRUE(track) << c.what;
        EXPECT_FALSE(error) << c.what;
        EXPECT_TRUE(track->isPlayable()) << c.what;
        ASSERT_EQ(track->events().size(), 1u) << c.what;
        const auto& event = track->events().front();
        // Start and length are in milliseconds: 00:00:01,000 gives 1000, and the end at 2500 less
        // that start gives 1500.
        EXPECT_EQ(event.startMs, 1000) << c.what;
        EXPECT_EQ(event.durationMs, 1500) << c.what;
        EXPECT_NE(event.line.find(kText), std::string::npos) << c.what << ": " << event.line;
    }
}

TEST_F(SubtitleFileTest, FilesBesideTheFilmAreFoundWithTheirLanguages) {
    write("film.mkv", "x");
    write("film.en.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
    write("film.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
    write("film.de.ass", "");
    write("other.en.srt", "");
    write("film.en.txt", "");
    // Three of the six files qualify. The film itself and the .txt fail by extension, "other" by
    // name. The empty film.de.ass is still listed, so finding a file says nothing about whether it
    // can be read. The results come sorted by file name, not in the order of writing.
    const auto found = SubtitleTrack::sideFiles(dir_.file("film.mkv"));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(std::filesystem::path(found[0].path).filename(), "film.de.ass");
    EXPECT_EQ(found[0].language, "de");
    EXPECT_EQ(std::filesystem::path(found[1].path).filename(), "film.en.srt");
    EXPECT_EQ(found[1].language, "en");
    EXPECT_EQ(std::filesystem::path(found[2].path).filename(), "film.srt");
    EXPECT_EQ(found[2].language, std::nullopt);
}

TEST_F(SubtitleFileTest, AFileThatIsNoSubtitleGivesAGreyedTrackAndAnError) {
    std::string noise;
    // The remainder plus one lies between 1 and 251, so the noise has no zero byte and no FF or FE
    // that could pass for a UTF-16 mark. It starts with 14 and 152, and 152 (hex 98) is a
    // continuation byte without a lead, so it is not UTF-8 either. The formula gives the same
    // bytes on every run.
    for (int i = 0; i < 4096; ++i) noise += char((i * 7919 + 13) % 251 + 1);
    // Besides the noise, two files without any text are tried: one of no bytes, and one that ends
    // right after its UTF-16 mark.
    for (const std::string& bytes : {noise, std::string(), std::string("\xFF\xFE")}) {
        ErrorPtr error;
        auto track = SubtitleTrack::fromFile(write("film.srt", bytes), "en", error);
        ASSERT_TRUE(track);
        EXPECT_TRUE(error);
        EXPECT_FALSE(track->isPlayable());
        EXPECT_TRUE(track->events().empty());
    }
    // A path that does not exist also gives a track object, not null, which is why the result is
    // used here without a check. The failure shows in isPlayable() and in the error.
    ErrorPtr missing;
    EXPECT_FALSE(
        SubtitleTrack::fromFile(dir_.file("none.srt"), std::nullopt, missing)->isPlayable());
    EXPECT_TRUE(missing);
}

}  // namespace
}  // namespace zv
