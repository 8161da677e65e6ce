/*
 * Reports how a video file was probed and how it would be shown. FormatVideo builds a scene from
 * the probe and collects name and value pairs, first from the probe and then from the scene. The
 * values are stored ready for JSON, so both output forms are printed from the same list in the
 * same order; the plain form only takes off the outer quotes.
 */
#include "inspect/VideoView.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "media/CIScene.h"
#include "media/PictureMapping.h"
#include "media/ViewHeading.h"

namespace kv::inspect {

namespace {

// A value outside the enumeration falls through the switch and gives an empty name.
const char* ProjectionName(VideoProbe::Projection p) {
  switch (p) {
    case VideoProbe::Projection::None:
      return "none declared";
    case VideoProbe::Projection::Equirectangular:
      return "equirectangular";
    case VideoProbe::Projection::Cubemap:
      return "cubemap";
    case VideoProbe::Projection::Other:
      return "another projection (not drawn as such)";
  }
  return "";
}

const char* StereoName(VideoProbe::Stereo s) {
  switch (s) {
    case VideoProbe::Stereo::Mono:
      return "none";
    case VideoProbe::Stereo::TopBottom:
      return "top-bottom (one eye shown)";
    case VideoProbe::Stereo::SideBySide:
      return "side-by-side (one eye shown)";
    case VideoProbe::Stereo::Other:
      return "another layout (the whole picture shown)";
  }
  return "";
}

std::string Num(double v) {
  char text[32];
  // Six significant digits without trailing zeros: 0.25 stays 0.25, 90.0 becomes 90 and 1234567
  // becomes 1.23457e+06.
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string FormatVideo(const std::string& path, const VideoProbe& probe, bool json,
                        ProjectionChoice choice) {
  // The scene supplies the last fields, so these show what would be drawn, while the fields before
  // them show what the file declares.
  const std::unique_ptr<CIScene> scene = MakeVideoScene(path, probe, choice);
  std::vector<std::pair<std::string, std::string>> fields;  // name, JSON value
  fields.emplace_back("file", Quoted(path));
  fields.emplace_back("picture",
                      Quoted(std::to_string(probe.width) + " x " + std::to_string(probe.height)));
  fields.emplace_back("declared projection", Quoted(ProjectionName(probe.projection)));
  // The bounds are listed as soon as one side is above 0, and then all four are shown.
  if (probe.boundLeft > 0 || probe.boundTop > 0 || probe.boundRight > 0 || probe.boundBottom > 0)
    fields.emplace_back("bounds (left, top, right, bottom)",
                        Quoted(Num(probe.boundLeft) + ", " + Num(probe.boundTop) + ", " +
                               Num(probe.boundRight) + ", " + Num(probe.boundBottom)));
  // The padding is the only value stored without quotes, so JSON receives it as a number.
  if (probe.projection == VideoProbe::Projection::Cubemap)
    fields.emplace_back("cube padding", std::to_string(probe.cubePadding));
  // Without a declared projection the angles are left out instead of being shown as numbers.
  if (probe.projection != VideoProbe::Projection::None)
    fields.emplace_back("yaw, pitch, roll",
                        Quoted(Num(probe.yaw) + ", " + Num(probe.pitch) + ", " + Num(probe.roll)));
  fields.emplace_back("stereo", Quoted(StereoName(probe.stereo)));
  if (probe.xml) {
    const SphericalXml& x = *probe.xml;
    std::string text = x.spherical ? "spherical" : "not spherical";
    if (!x.projection.empty()) text += ", " + x.projection;
    if (!x.stereoMode.empty()) text += ", stereo " + x.stereoMode;
    if (x.hasCrop)
      text += ", cropped " + std::to_string(x.croppedWidth) + " x " +
              std::to_string(x.croppedHeight) + " at " + std::to_string(x.croppedLeft) + ", " +
              std::to_string(x.croppedTop) + " of " + std::to_string(x.fullWidth) + " x " +
              std::to_string(x.fullHeight);
    // A group is added when at least one of its three angles is present, and the absent ones are
    // shown as 0. With only a pitch of -10 the pose reads 0, -10, 0.
    auto angles = [&](const char* what, const std::optional<double>& a,
                      const std::optional<double>& b, const std::optional<double>& c) {
      if (a || b || c)
        text += std::string(", ") + what + " " + Num(a.value_or(0)) + ", " + Num(b.value_or(0)) +
                ", " + Num(c.value_or(0));
    };
    angles("first view (heading, pitch, roll)", x.viewHeading, x.viewPitch, x.viewRoll);
    angles("pose (heading, pitch, roll)", x.poseHeading, x.posePitch, x.poseRoll);
    fields.emplace_back("XML metadata", Quoted(text));
  }
  if (!probe.warnings.empty()) {
    std::string all;
    // All warnings share one field, separated by semicolons.
    for (const std::string& warning : probe.warnings) all += (all.empty() ? "" : "; ") + warning;
    fields.emplace_back("warnings", Quoted(all));
  }
  // A scene without a picture mapping is drawn as a ring picture, so it has no pose or eye crop to
  // list. With a mapping, the yaw and pitch ranges are given only when the shape is not a cube.
  if (const auto& m = scene->GetPictureMapping()) {
    fields.emplace_back(
        "drawn as",
        Quoted(m->shape == PictureMapping::Shape::Cubemap
                   ? std::string("cube")
                   : "equirectangular, yaw " + Num(m->yawLeft) + " to " + Num(m->yawRight) +
                         ", pitch " + Num(m->pitchBottom) + " to " + Num(m->pitchTop)));
    fields.emplace_back("pose applied (yaw, pitch, roll)",
                        Quoted(Num(m->yaw) + ", " + Num(m->pitch) + ", " + Num(m->roll)));
    fields.emplace_back("eye crop (left, top, right, bottom)",
                        Quoted(Num(m->crop.left) + ", " + Num(m->crop.top) + ", " +
                               Num(m->crop.right) + ", " + Num(m->crop.bottom)));
  } else {
    fields.emplace_back("drawn as", Quoted("ring picture"));
  }
  // The scene stores a pan, which is converted to a heading here; tilt and field of view are shown
  // as stored.
  fields.emplace_back("first view (heading, tilt, fov)",
                      Quoted(Num(HeadingFromPan(scene->GetInitialPan())) + ", " +
                             Num(scene->GetInitialTilt()) + ", " + Num(scene->GetInitialFov())));
  std::ostringstream out;
  if (json) {
    out << "{\n";
    // JSON allows no comma after the last member, so the last pair ends with a bare line break.
    for (size_t i = 0; i < fields.size(); ++i)
      out << "  " << Quoted(fields[i].first) << ": " << fields[i].second
          << (i + 1 < fields.size() ? ",\n" : "\n");
    out << "}\n";
  } else {
    out << "video file (played as a one-scene tour in the program's own skin)\n";
    for (const auto& [name, value] : fields) {
      std::string text = value;
      // Only a value that starts with a quote loses its first and last character; the cube padding
      // has none and is printed as it is.
      if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
      out << "  " << name << ": " << text << "\n";
    }
  }
  return out.str();
}

}  // namespace kv::inspect
