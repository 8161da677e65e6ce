#include "platform/engine/SphericalXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

namespace kv {

namespace {

constexpr uint8_t kSphericalUuid[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                        0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};
constexpr uint64_t kMaxMoovBytes = 64ull * 1024 * 1024;
constexpr int32_t kMaxBoxes = 1 << 16;   // boxes looked at in one walk
constexpr int64_t kMaxPixels = 1 << 20;  // a side of the full panorama

constexpr uint32_t FourCc(const char (&s)[5]) {
  return (uint32_t{static_cast<uint8_t>(s[0])} << 24) |
         (uint32_t{static_cast<uint8_t>(s[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[2])} << 8) | uint32_t{static_cast<uint8_t>(s[3])};
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint64_t Be64(const uint8_t* p) { return (uint64_t{Be32(p)} << 32) | Be32(p + 4); }

void Warn(std::vector<std::string>* warnings, std::string text) {
  if (warnings != nullptr) warnings->push_back("spherical XML metadata: " + std::move(text));
}

struct Box {
  uint32_t type = 0;
  size_t payload = 0;  // offset of the payload
  size_t size = 0;     // of the payload
  size_t next = 0;     // offset of the box after this one
};

// The box whose header starts at `at`, inside [at, end); false when its
// header or size does not fit there.
bool ReadBox(const uint8_t* data, size_t at, size_t end, Box* box) {
  if (at > end || end - at < 8) return false;
  uint64_t size = Be32(data + at);
  size_t header = 8;
  if (size == 1) {
    if (end - at < 16) return false;
    size = Be64(data + at + 8);
    header = 16;
  } else if (size == 0) {
    size = end - at;  // to the end of what holds it
  }
  if (size < header || size > end - at) return false;
  box->type = Be32(data + at + 4);
  box->payload = at + header;
  box->size = static_cast<size_t>(size) - header;
  box->next = at + static_cast<size_t>(size);
  return true;
}

// Walks the children of [begin, end) and calls visit(box) for each until it
// returns false; false when a child is malformed or the walk runs too long.
template <typename Visit>
bool ForEachBox(const uint8_t* data, size_t begin, size_t end, int32_t& budget, Visit visit) {
  for (size_t at = begin; at < end;) {
    Box box;
    if (--budget < 0 || !ReadBox(data, at, end, &box)) return false;
    if (!visit(box)) return true;
    at = box.next;
  }
  return true;
}

// Whether a trak's handler says video: mdia / hdlr, handler type 'vide'.
bool IsVideoTrack(const uint8_t* data, const Box& trak, int32_t& budget) {
  bool video = false;
  ForEachBox(data, trak.payload, trak.payload + trak.size, budget, [&](const Box& child) {
    if (child.type != FourCc("mdia")) return true;
    ForEachBox(data, child.payload, child.payload + child.size, budget, [&](const Box& inner) {
      if (inner.type == FourCc("hdlr") && inner.size >= 12)
        video = Be32(data + inner.payload + 8) == FourCc("vide");
      return inner.type != FourCc("hdlr");
    });
    return false;
  });
  return video;
}

// --- the document ---

std::string_view Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<double> Number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int64_t> Whole(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The elements this reader takes, beside the three words of their own
// (Spherical, ProjectionType, StereoMode).
struct Angle {
  const char* name;
  std::optional<double> SphericalXml::*field;
  double lo, hi;
};
constexpr Angle kAngles[] = {
    {"InitialViewHeadingDegrees", &SphericalXml::viewHeading, -360, 360},
    {"InitialViewPitchDegrees", &SphericalXml::viewPitch, -90, 90},
    {"InitialViewRollDegrees", &SphericalXml::viewRoll, -180, 180},
    {"PoseHeadingDegrees", &SphericalXml::poseHeading, -360, 360},
    {"PosePitchDegrees", &SphericalXml::posePitch, -90, 90},
    {"PoseRollDegrees", &SphericalXml::poseRoll, -180, 180},
};
struct Pixels {
  const char* name;
  int64_t SphericalXml::*field;
};
constexpr Pixels kPixels[] = {
    {"CroppedAreaImageWidthPixels", &SphericalXml::croppedWidth},
    {"CroppedAreaImageHeightPixels", &SphericalXml::croppedHeight},
    {"FullPanoWidthPixels", &SphericalXml::fullWidth},
    {"FullPanoHeightPixels", &SphericalXml::fullHeight},
    {"CroppedAreaLeftPixels", &SphericalXml::croppedLeft},
    {"CroppedAreaTopPixels", &SphericalXml::croppedTop},
};

bool Known(std::string_view name) {
  if (name == "Spherical" || name == "ProjectionType" || name == "StereoMode") return true;
  for (const Angle& a : kAngles)
    if (name == a.name) return true;
  for (const Pixels& p : kPixels)
    if (name == p.name) return true;
  return false;
}

// Puts a known element's value into *out; false when it is not of its type.
bool Take(std::string_view name, std::string_view value, SphericalXml* out) {
  if (name == "Spherical") {
    if (value != "true" && value != "false") return false;
    out->spherical = value == "true";
    return true;
  }
  if (name == "ProjectionType") {
    if (value != "equirectangular") return false;
    out->projection = value;
    return true;
  }
  if (name == "StereoMode") {
    if (value != "mono" && value != "top-bottom" && value != "left-right") return false;
    out->stereoMode = value;
    return true;
  }
  for (const Angle& a : kAngles)
    if (name == a.name) {
      const std::optional<double> v = Number(value);
      if (!v || *v < a.lo || *v > a.hi) return false;
      out->*a.field = *v;
      return true;
    }
  for (const Pixels& p : kPixels)
    if (name == p.name) {
      const std::optional<int64_t> v = Whole(value);
      if (!v || *v < 0 || *v > kMaxPixels) return false;
      out->*p.field = *v;
      out->hasCrop = true;  // checked as a whole at the end
      return true;
    }
  return false;
}

// The cropped area is used only whole and inside the full panorama.
void CheckCrop(SphericalXml* out, std::vector<std::string>* warnings) {
  if (!out->hasCrop) return;
  const bool sane = out->fullWidth > 0 && out->fullHeight > 0 && out->croppedWidth > 0 &&
                    out->croppedHeight > 0 &&
                    out->croppedLeft + out->croppedWidth <= out->fullWidth &&
                    out->croppedTop + out->croppedHeight <= out->fullHeight;
  if (sane) return;
  Warn(warnings, "the cropped area is incomplete or lies outside the full panorama; ignored");
  out->hasCrop = false;
  out->fullWidth = out->fullHeight = out->croppedWidth = out->croppedHeight = 0;
  out->croppedLeft = out->croppedTop = 0;
}

}  // namespace

SphericalXml ParseSphericalXml(std::string_view doc, std::vector<std::string>* warnings) {
  SphericalXml out;
  if (doc.size() > kMaxXmlBytes) {
    Warn(warnings,
         "the document is larger than " + std::to_string(kMaxXmlBytes) + " bytes; ignored");
    return out;
  }
  out.found = true;
  for (size_t i = doc.find('<'); i != std::string_view::npos; i = doc.find('<', i)) {
    const std::string_view rest = doc.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      const size_t end = doc.find("-->", i + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    const size_t close = doc.find('>', i);
    if (close == std::string_view::npos) {
      Warn(warnings, "the document ends inside a tag");
      break;
    }
    const char first = i + 1 < doc.size() ? doc[i + 1] : '\0';
    if (first == '/' || first == '?' || first == '!' || doc[close - 1] == '/') {
      i = close + 1;  // a closing tag, a declaration, an empty element
      continue;
    }
    // <prefix:Name attributes>: the name without its prefix.
    const std::string_view tag = doc.substr(i + 1, close - i - 1);
    const std::string_view qualified = tag.substr(0, tag.find_first_of(" \t\r\n"));
    const size_t colon = qualified.rfind(':');
    const std::string_view name =
        colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    i = close + 1;
    if (!Known(name)) continue;
    const size_t valueEnd = doc.find('<', i);
    const std::string closing = "</" + std::string(qualified) + ">";
    if (valueEnd == std::string_view::npos || doc.substr(valueEnd, closing.size()) != closing) {
      Warn(warnings,
           "<" + std::string(name) + "> holds no value of its own or is not closed; ignored");
      continue;
    }
    const std::string_view value = Trim(doc.substr(i, valueEnd - i));
    if (!Take(name, value, &out))
      Warn(warnings, "<" + std::string(name) + "> has a value it cannot have (\"" +
                         std::string(value.substr(0, 40)) + "\"); ignored");
    i = valueEnd + closing.size();
  }
  CheckCrop(&out, warnings);
  return out;
}

std::optional<std::string> FindSphericalXmlBox(const uint8_t* data, size_t size,
                                               std::vector<std::string>* warnings) {
  int32_t budget = kMaxBoxes;
  std::optional<std::string> found;
  bool tooLarge = false;
  const bool whole = ForEachBox(data, 0, size, budget, [&](const Box& top) {
    if (top.type != FourCc("moov")) return true;
    ForEachBox(data, top.payload, top.payload + top.size, budget, [&](const Box& trak) {
      if (trak.type != FourCc("trak") || !IsVideoTrack(data, trak, budget)) return true;
      ForEachBox(data, trak.payload, trak.payload + trak.size, budget, [&](const Box& child) {
        if (child.type != FourCc("uuid") || child.size < 16 ||
            std::memcmp(data + child.payload, kSphericalUuid, 16) != 0)
          return true;
        if (child.size - 16 > kMaxXmlBytes) {
          tooLarge = true;
        } else {
          found.emplace(reinterpret_cast<const char*>(data + child.payload + 16), child.size - 16);
        }
        return false;
      });
      return false;  // the first video track only
    });
    return false;
  });
  if (tooLarge)
    Warn(warnings, "the box is larger than " + std::to_string(kMaxXmlBytes) + " bytes; ignored");
  if (!whole && !found) Warn(warnings, "the file's boxes are malformed; none read");
  return found;
}

bool ReadSphericalXml(const std::string& path, SphericalXml* out,
                      std::vector<std::string>* warnings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  if (fileSize <= 0) return false;
  // Top-level boxes, header by header, to `moov`.
  int32_t budget = kMaxBoxes;
  for (uint64_t at = 0; at + 8 <= static_cast<uint64_t>(fileSize) && --budget >= 0;) {
    uint8_t header[16] = {};
    const uint64_t left = static_cast<uint64_t>(fileSize) - at;
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(header),
                 static_cast<std::streamsize>(std::min<uint64_t>(16, left))))
      return false;
    uint64_t size = Be32(header);
    if (size == 1)
      size = left >= 16 ? Be64(header + 8) : 0;
    else if (size == 0)
      size = left;
    if (size < 8 || size > left) return false;  // not a box tree (or cut short)
    if (Be32(header + 4) == FourCc("moov")) {
      if (size > kMaxMoovBytes) {
        Warn(warnings, "the movie box is too large to look into");
        return false;
      }
      std::vector<uint8_t> moov(static_cast<size_t>(size));
      in.seekg(static_cast<std::streamoff>(at));
      if (!in.read(reinterpret_cast<char*>(moov.data()), static_cast<std::streamsize>(moov.size())))
        return false;
      const std::optional<std::string> document =
          FindSphericalXmlBox(moov.data(), moov.size(), warnings);
      if (!document) return false;
      *out = ParseSphericalXml(*document, warnings);
      return out->found;
    }
    at += size;
  }
  return false;
}

}  // namespace kv
