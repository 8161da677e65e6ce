// The package manifest: a JSON description of a tour and its skin (format in
// docs/MANIFEST.md), read into plain values with every fault named by its
// place in the manifest ("skin.buttons[3].images.pressed: file not found").
//
//   ManifestResult r = ReadManifest("harbour/harbour.json");
//   if (!r.errors.empty()) { for (auto& e : r.errors) puts(e.c_str()); return 1; }
//   // r.manifest.package: the tour part (PackageWriter's description);
//   // r.manifest.skin: the skin, pictures as paths still to be loaded.
//
// Reading checks the structure, the keys (unknown or repeated keys are
// faults), the types and ranges of the values, the command words and that
// each picture file is there and is a PNG or JPEG file. What depends on the
// pictures' sizes is checked by BuildPackage once they are loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/packagewriter/PackageWriter.h"

namespace kv::pack {

// A picture file: where it is named in the manifest and its path (relative
// paths already joined to the manifest's folder).
struct PictureRef {
  std::string where;
  std::string path;
};

// Pictures per state: normal, rollover, pressed, disabled; a state without
// its own picture shows the normal one (an empty path).
struct StatePictures {
  std::string where;
  PictureRef states[4];
};

struct Size2 {
  int32_t width = 0, height = 0;
};

// A button or a link (a button whose command opens a web address).
struct ButtonDesc {
  std::string where;  // "skin.buttons[2]"
  std::u16string name;
  int32_t x = 0, y = 0;
  std::optional<Size2> size;  // none: the normal picture's
  StatePictures pictures;
  std::u16string command;        // the command word (a link: its name)
  std::optional<int32_t> scene;  // SCENE: the index of its scene in tour.scenes
  std::optional<std::u16string> tooltip;
  bool link = false;
  std::u16string url;  // links only
  bool newWindow = false;
};

struct SliderDesc {
  std::string where;
  std::u16string name = u"VIDEO_POSITION";
  int32_t x = 0, y = 0;
  std::optional<Size2> size;
  StatePictures track;
  std::optional<Size2> thumbSize;
  StatePictures thumb;
  bool vertical = false;
  int32_t minimum = 0, maximum = 100;
};

struct TextDesc {
  std::string where;
  std::u16string name;
  std::u16string text;
  int32_t x = 0, y = 0, width = 200, height = 20;
};

struct SkinDesc {
  std::optional<Size2> size;  // none: the background picture's
  bool resizable = true;
  PictureRef image;
  // Resizable only: the corners' widths (none: a quarter of the width) and
  // whether the top and bottom edges tile.
  std::optional<int32_t> topLeft, topRight, bottomLeft, bottomRight;
  bool tileEdges = true;
  int32_t view[4] = {0, 0, 0, 0};  // x, y, width, height
  std::optional<Size2> initialSize, minimumSize;
  std::optional<Size2> maximumSize;  // width and height 0: the screen's
  std::vector<ButtonDesc> buttons;   // the buttons, then the links
  std::optional<SliderDesc> slider;
  std::vector<TextDesc> texts;
};

struct Manifest {
  PackageDesc package;
  SkinDesc skin;
};

struct ManifestResult {
  Manifest manifest;
  std::vector<std::string> errors;  // "path: what", in manifest order
};

// The command words the player acts on.
const std::vector<std::u16string>& CommandWords();

// Reads and checks the manifest file; picture paths are taken relative to
// its folder. An unreadable file is one error naming the file.
ManifestResult ReadManifest(const std::string& path);
// The same from JSON text; `folder` is where relative picture paths start
// (empty: the current directory).
ManifestResult ParseManifest(const std::string& text, const std::string& folder);

// At most this many errors are collected.
inline constexpr size_t kMaxErrors = 50;

}  // namespace kv::pack
