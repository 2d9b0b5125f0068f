// Resources, their equality and the now-playing dictionary of their metadata.
#include "player/OrvPlayerResource.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

namespace Key = platform::NowPlayingKey;

// The short constructor wraps its URL in a single definition and builds the now-playing metadata
// from the title alone. The options are compared as pointers, so the definition must share the
// caller's object, not copy it. The cover stays on the resource and adds no artwork entry, hence a
// dictionary of size 1.
TEST(OrvPlayerResource, OneURLMakesOneUnlabelledDefinitionAndATitleOnlyDictionary) {
    auto options = std::make_shared<OrvOptions>();
    OrvPlayerResource resource("file:///m.mp4", options, "Movie", "file:///cover.png");
    ASSERT_EQ(resource.definitions().size(), 1u);
    EXPECT_EQ(resource.definitions()[0]->url(), "file:///m.mp4");
    EXPECT_EQ(resource.definitions()[0]->definition(), "");
    EXPECT_EQ(resource.definitions()[0]->options(), options);
    EXPECT_EQ(resource.cover(), "file:///cover.png");
    ASSERT_TRUE(resource.nowPlayingInfo());
    auto dict = resource.nowPlayingInfo()->nowPlayableDictionary();
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_EQ(platform::nowPlayingValue<std::string>(dict, Key::kTitle), "Movie");
}

TEST(OrvPlayerResource, EqualityAndHashFollowTheURLsInOrder) {
    // Makes new options on each call, so two definitions with equal URLs still hold different
    // option objects, and equality must ignore them.
    auto def = [](const char* url, const char* label) {
        return std::make_shared<OrvPlayerResourceDefinition>(url, label,
                                                             std::make_shared<OrvOptions>());
    };
    OrvPlayerResource a("A", {def("u1", "hd"), def("u2", "sd")});
    // Differs from a in name, labels and cover, yet has to be equal and hash alike because u1 and
    // u2 come in the same order.
    OrvPlayerResource sameURLs("B", {def("u1", "x"), def("u2", "y")}, "cover");
    OrvPlayerResource swapped("A", {def("u2", "sd"), def("u1", "hd")});
    OrvPlayerResource shorter("A", {def("u1", "hd")});
    EXPECT_TRUE(a == sameURLs);
    EXPECT_EQ(a.hash(), sameURLs.hash());
    EXPECT_FALSE(a == swapped);
    EXPECT_NE(a.hash(), swapped.hash());
    // A list that is only the beginning of the other is not equal, so the lengths count as well as
    // the shared items.
    EXPECT_FALSE(a == shorter);
    EXPECT_TRUE(*def("u", "a") == *def("u", "b"));
    EXPECT_EQ(def("u", "a")->hash(), def("u", "b")->hash());
}

TEST(OrvNowPlayableMetadata, DictionaryHasOneEntryPerPresentField) {
    struct Case {
        const char* name;
        OrvNowPlayableMetadata metadata;
        std::vector<std::string> keys;
    };
    OrvNowPlayableMetadata full;
    full.mediaType = 2;
    full.isLiveStream = true;
    full.title = "T";
    full.artist = "Ar";
    full.artwork = platform::MediaItemArtwork{"file:///a.png"};
    full.albumArtist = "AA";
    full.albumTitle = "AT";
    OrvNowPlayableMetadata notLive;
    notLive.title = "T";
    // Absent and false are different: a value that was set to false still gets an entry, while one
    // that was never set gets none.
    notLive.isLiveStream = false;
    const std::vector<Case> cases = {
        {"title only", OrvNowPlayableMetadata{}, {Key::kTitle}},
        {"live false is written", notLive, {Key::kIsLiveStream, Key::kTitle}},
        {"all",
         full,
         {Key::kAlbumArtist, Key::kAlbumTitle, Key::kArtist, Key::kArtwork, Key::kIsLiveStream,
          Key::kMediaType, Key::kTitle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dict = c.metadata.nowPlayableDictionary();
        std::vector<std::string> keys;
        for (auto& [k, v] : dict) keys.push_back(k);
        // Compared as ordered lists, so the expected keys must stand in the order in which the
        // dictionary is walked.
        EXPECT_EQ(keys, c.keys);
    }
    auto dict = full.nowPlayableDictionary();
    // The value is read back by type, so this also fixes the type under which the media type is
    // stored.
    EXPECT_EQ(platform::nowPlayingValue<uint64_t>(dict, Key::kMediaType), 2u);
    EXPECT_EQ(platform::nowPlayingValue<bool>(dict, Key::kIsLiveStream), true);
    EXPECT_EQ(platform::nowPlayingValue<platform::MediaItemArtwork>(dict, Key::kArtwork)->url,
              "file:///a.png");
    EXPECT_EQ(platform::nowPlayingValue<bool>(notLive.nowPlayableDictionary(), Key::kIsLiveStream),
              false);
}

}  // namespace
}  // namespace zv
