// The older spherical-video metadata (an XML document in a `uuid` box of the
// video track): what is read from a good document, what is left out of a bad
// one with a warning, and a clip with the box injected as the probe sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/SphericalXml.h"
#include "platform/engine/VideoProbe.h"
#include "support/TestClips.h"

namespace kv {
namespace {

// SphericalBox writes these sixteen bytes right after the box header, where a uuid box carries its
// extended type, and the document follows at once.
constexpr uint8_t kUuid[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                               0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

// The crop leaves equal bands: top 256, height 1536, so 2048 - 256 - 1536 = 256 rows remain below.
// The pose has a heading but no pitch or roll, and the commented-out stereo mode differs from the
// real one, so a reader that looks inside comments gives itself away.
const char* const kDocument = R"(<?xml version="1.0"?>
<rdf:SphericalVideo xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
    xmlns:GSpherical="http://ns.google.com/videos/1.0/spherical/">
  <GSpherical:Spherical>true</GSpherical:Spherical>
  <GSpherical:Stitched>true</GSpherical:Stitched>
  <GSpherical:StitchingSoftware>a stitcher</GSpherical:StitchingSoftware>
  <GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>
  <GSpherical:StereoMode>top-bottom</GSpherical:StereoMode>
  <!-- a comment with <GSpherical:StereoMode>left-right</GSpherical:StereoMode> -->
  <GSpherical:InitialViewHeadingDegrees>90</GSpherical:InitialViewHeadingDegrees>
  <GSpherical:InitialViewPitchDegrees>-10</GSpherical:InitialViewPitchDegrees>
  <GSpherical:InitialViewRollDegrees>0</GSpherical:InitialViewRollDegrees>
  <GSpherical:PoseHeadingDegrees>12.5</GSpherical:PoseHeadingDegrees>
  <GSpherical:CroppedAreaImageWidthPixels>4096</GSpherical:CroppedAreaImageWidthPixels>
  <GSpherical:CroppedAreaImageHeightPixels>1536</GSpherical:CroppedAreaImageHeightPixels>
  <GSpherical:FullPanoWidthPixels>4096</GSpherical:FullPanoWidthPixels>
  <GSpherical:FullPanoHeightPixels>2048</GSpherical:FullPanoHeightPixels>
  <GSpherical:CroppedAreaLeftPixels>0</GSpherical:CroppedAreaLeftPixels>
  <GSpherical:CroppedAreaTopPixels>256</GSpherical:CroppedAreaTopPixels>
</rdf:SphericalVideo>)";

TEST(SphericalXml, AGoodDocumentGivesEveryField) {
  std::vector<std::string> warnings;
  const SphericalXml xml = ParseSphericalXml(kDocument, &warnings);
  // The message after << is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_TRUE(xml.found);
  EXPECT_TRUE(xml.spherical);
  EXPECT_EQ(xml.projection, "equirectangular");
  EXPECT_EQ(xml.stereoMode, "top-bottom") << "a comment is not read";
  EXPECT_EQ(xml.viewHeading, 90.0);
  EXPECT_EQ(xml.viewPitch, -10.0);
  EXPECT_EQ(xml.poseHeading, 12.5);
  // An angle the document does not mention stays unset, which is different from a declared zero.
  EXPECT_FALSE(xml.posePitch.has_value());
  // Fatal, because the sizes below mean nothing without a crop.
  ASSERT_TRUE(xml.hasCrop);
  EXPECT_EQ(xml.fullWidth, 4096);
  EXPECT_EQ(xml.croppedHeight, 1536);
  EXPECT_EQ(xml.croppedTop, 256);
}

TEST(SphericalXml, ABadDocumentLeavesOutWhatIsWrongWithAWarning) {
  // 40000 open tags of three characters and a 49-character element at the end make 120049
  // characters. The tags are left unclosed, and the flag comes after all of them.
  const std::string nested = [] {
    std::string s;
    for (int i = 0; i < 40000; ++i) s += "<a>";
    return s + "<GSpherical:Spherical>true</GSpherical:Spherical>";
  }();
  // The flag and the warning are separate expectations: a bad angle or crop costs only that field,
  // so those rows keep spherical true and still warn. An empty document is no error and gives no
  // warning. The last two rows share the same ending: with a megabyte of spaces added the flag is
  // refused, while the last 60000 characters, a stray "a>" and 19983 open tags before the element,
  // are read without complaint.
  const struct {
    const char* what;
    std::string document;
    bool spherical;
    bool warned;
  } cases[] = {
      {"empty", "", false, false},
      {"truncated inside a tag", "<GSpherical:Spherical>true</GSpher", false, true},
      {"no closing tag", "<GSpherical:Spherical>true", false, true},
      {"closed by another element", "<GSpherical:Spherical>true</GSpherical:Stitched>", false,
       true},
      {"a word where a flag goes", "<GSpherical:Spherical>yes</GSpherical:Spherical>", false, true},
      {"a word where a number goes",
       "<GSpherical:Spherical>true</GSpherical:Spherical>"
       "<GSpherical:InitialViewHeadingDegrees>east</GSpherical:InitialViewHeadingDegrees>",
       true, true},
      {"a pitch past the pole",
       "<GSpherical:Spherical>true</GSpherical:Spherical>"
       "<GSpherical:PosePitchDegrees>120</GSpherical:PosePitchDegrees>",
       true, true},
      {"a crop outside the panorama",
       "<GSpherical:Spherical>true</GSpherical:Spherical>"
       "<GSpherical:FullPanoWidthPixels>100</GSpherical:FullPanoWidthPixels>"
       "<GSpherical:FullPanoHeightPixels>50</GSpherical:FullPanoHeightPixels>"
       "<GSpherical:CroppedAreaImageWidthPixels>100</GSpherical:CroppedAreaImageWidthPixels>"
       "<GSpherical:CroppedAreaImageHeightPixels>50</GSpherical:CroppedAreaImageHeightPixels>"
       "<GSpherical:CroppedAreaLeftPixels>10</GSpherical:CroppedAreaLeftPixels>"
       "<GSpherical:CroppedAreaTopPixels>0</GSpherical:CroppedAreaTopPixels>",
       true, true},
      {"an element holding elements", "<GSpherical:Spherical><b>true</b></GSpherical:Spherical>",
       false, true},
      {"a megabyte of nested elements", nested + std::string(1 << 20, ' '), false, true},
      {"deeply nested but small", nested.substr(nested.size() - 60000), true, false},
  };
  for (const auto& c : cases) {
    // A new list for each row, so that one row's warning cannot count for the next.
    std::vector<std::string> warnings;
    const SphericalXml xml = ParseSphericalXml(c.document, &warnings);
    EXPECT_EQ(xml.spherical, c.spherical) << c.what;
    EXPECT_EQ(!warnings.empty(), c.warned) << c.what;
    // Only the crop row has crop fields, and there 10 + 100 passes the full width of 100. The
    // whole crop is dropped rather than trimmed to fit.
    EXPECT_FALSE(xml.hasCrop) << c.what;
    // The one pose pitch in the table is 120, beyond the 90 degrees of the pole; it is left unset,
    // not clamped.
    EXPECT_FALSE(xml.posePitch.has_value()) << c.what;
  }
}

// --- boxes ---

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  // Big-endian, as MP4 boxes store their sizes: 16 becomes 00 00 00 10. It overwrites four bytes
  // in place, so they must exist already.
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

std::vector<uint8_t> MakeBox(const char* type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> box(8);
  // The size counts the 8 header bytes too, so a payload of 8 gives 16. Boxes nest by passing one
  // result as the payload of the next.
  Put32(box, 0, static_cast<uint32_t>(8 + payload.size()));
  std::memcpy(box.data() + 4, type, 4);
  box.insert(box.end(), payload.begin(), payload.end());
  return box;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<uint8_t> Handler(const char* kind) {
  // The handler kind sits at offset 8 of the hdlr payload, after the version and flags and one
  // reserved word. The other bytes may stay zero here.
  std::vector<uint8_t> payload(24, 0);
  std::memcpy(payload.data() + 8, kind, 4);
  return MakeBox("mdia", MakeBox("hdlr", payload));
}

std::vector<uint8_t> SphericalBox(const std::string& document) {
  std::vector<uint8_t> payload(kUuid, kUuid + 16);
  payload.insert(payload.end(), document.begin(), document.end());
  return MakeBox("uuid", payload);
}

TEST(SphericalXml, TheBoxIsFoundInTheVideoTrackOnly) {
  const std::string doc = "<GSpherical:Spherical>true</GSpherical:Spherical>";
  // The audio track comes first and has a spherical box of its own, so a search that ignores the
  // handler would return "x".
  const std::vector<uint8_t> audio = MakeBox("trak", Join({Handler("soun"), SphericalBox("x")}));
  const std::vector<uint8_t> video = MakeBox("trak", Join({Handler("vide"), SphericalBox(doc)}));
  // The ftyp box takes 8 + 8 = 16 bytes, which puts the moov size at offset 16; the damaged copies
  // below overwrite it there.
  const std::vector<uint8_t> file =
      Join({MakeBox("ftyp", std::vector<uint8_t>(8)), MakeBox("moov", Join({audio, video}))});
  std::vector<std::string> warnings;
  const auto found = FindSphericalXmlBox(file.data(), file.size(), &warnings);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, doc);
  EXPECT_TRUE(warnings.empty());

  // Damaged trees: each read stays inside the bytes and finds nothing.
  std::vector<uint8_t> tooLong = file;
  Put32(tooLong, 16, 0x7FFFFFFF);  // the moov box claims more than there is
  std::vector<uint8_t> tiny = file;
  Put32(tiny, 16, 3);  // smaller than its own header
  // The file has 218 bytes, so this copy ends at 109, four bytes into the video track's mdia box,
  // while moov still claims 202.
  const std::vector<uint8_t> cut(file.begin(), file.begin() + file.size() / 2);
  for (const std::vector<uint8_t>* bytes :
       std::initializer_list<const std::vector<uint8_t>*>{&tooLong, &tiny, &cut}) {
    warnings.clear();
    EXPECT_FALSE(FindSphericalXmlBox(bytes->data(), bytes->size(), &warnings).has_value());
  }
  // A document above the limit is not taken.
  const std::vector<uint8_t> huge = MakeBox(
      "moov",
      MakeBox("trak", Join({Handler("vide"), SphericalBox(std::string(kMaxXmlBytes + 1, 'x'))})));
  // One byte over the limit is enough for a refusal, and unlike for the damaged trees a warning is
  // required.
  warnings.clear();
  EXPECT_FALSE(FindSphericalXmlBox(huge.data(), huge.size(), &warnings).has_value());
  EXPECT_FALSE(warnings.empty());
}

// A clip written by the clip writer gets the box in its video track, the
// way an injector adds it: the movie box comes last, so nothing else moves.
bool InjectBox(const std::string& path, const std::string& document) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  // Each byte is widened before the shift; a plain uint8_t would be promoted to int, and a shift
  // by 24 could reach the sign bit.
  auto be32 = [&](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
  };
  size_t moov = 0;
  while (moov + 8 <= bytes.size() && std::memcmp(&bytes[moov + 4], "moov", 4) != 0)
    moov += be32(moov);
  // Refuses a file without a moov box or with anything after it. Media data behind moov would move
  // when the box goes in, and the sample offsets would then point to the wrong bytes.
  if (moov + 8 > bytes.size() || moov + be32(moov) != bytes.size()) return false;
  for (size_t at = moov + 8; at + 8 <= bytes.size(); at += be32(at)) {
    // The first track is taken without a look at its handler, so the clip's video track has to
    // come first.
    if (std::memcmp(&bytes[at + 4], "trak", 4) != 0) continue;
    const size_t end = at + be32(at);
    const std::vector<uint8_t> box = SphericalBox(document);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(end), box.begin(), box.end());
    // Both enclosing sizes must grow, or the new box would lie outside its parents. The track and
    // moov headers stand before the insertion point, so their offsets still hold; moov is last, so
    // its size is all that follows from its start.
    Put32(bytes, at, static_cast<uint32_t>(end - at + box.size()));
    Put32(bytes, moov, static_cast<uint32_t>(bytes.size() - moov));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }
  return false;
}

// (FFmpeg's own reading of the stereo mode does not skip comments.)
std::string WithoutComment(std::string document) {
  // The document must contain a comment: without one, find gives npos and erase throws.
  const size_t from = document.find("<!--"), to = document.find("-->");
  return document.erase(from, to + 3 - from);
}

TEST(SphericalXml, AClipWithTheBoxIsProbedWithWhatItDeclares) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Ok());
  // The truncated document stops after the "top" of its stereo mode, well past the spherical flag,
  // so the flag still counts. The garbage has the box but no readable element.
  const struct {
    const char* name;
    std::string document;
    bool spherical;
  } cases[] = {
      {"good.mp4", WithoutComment(kDocument), true},
      {"truncated.mp4",
       std::string(kDocument).substr(0, std::string(kDocument).find("top-bottom") + 3), true},
      {"garbage.mp4", std::string(2000, '<'), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    TestClipOptions clip;
    clip.width = 128;
    clip.height = 96;
    clip.fps = 5;
    // 5 frames a second for 0.4 seconds is two frames, enough for a probe.
    clip.seconds = 0.4;
    std::string error;
    ASSERT_TRUE(WriteTestClip(path, clip, &error)) << error;
    ASSERT_TRUE(InjectBox(path, c.document));
    VideoProbe probe;
    ASSERT_TRUE(ProbeVideo(path, &probe, &error)) << error;
    // The box alone gives a value, even for garbage; what could be read from it is a separate
    // matter.
    ASSERT_TRUE(probe.xml.has_value());
    EXPECT_EQ(probe.xml->spherical, c.spherical);
    if (c.name == std::string("good.mp4")) {
      EXPECT_EQ(probe.projection, VideoProbe::Projection::Equirectangular);
      EXPECT_EQ(probe.stereo, VideoProbe::Stereo::TopBottom);
      // Bounds are fractions of the full panorama: 256 / 2048 = 0.125 is missing at the top, and
      // as much at the bottom.
      EXPECT_DOUBLE_EQ(probe.boundTop, 0.125);
      EXPECT_DOUBLE_EQ(probe.boundBottom, 0.125);
      EXPECT_DOUBLE_EQ(probe.boundLeft, 0.0);
      EXPECT_EQ(probe.viewHeading, 90.0);
      // The pose heading becomes the yaw, while the initial view heading of 90 is kept apart in
      // viewHeading.
      EXPECT_DOUBLE_EQ(probe.yaw, 12.5);
      EXPECT_TRUE(probe.warnings.empty());
    } else {
      EXPECT_FALSE(probe.warnings.empty()) << "what was left out is said";
    }
  }
}

}  // namespace
}  // namespace kv
