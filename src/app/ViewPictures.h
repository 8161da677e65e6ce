// ViewPictures: the pictures of the view the player saves (the S key), PNG
// files named kestrava-NNNN.png (NNNN from 0001; more digits past 9999) in
// a folder, each under the first number whose file does not exist. A name
// is taken by creating its file exclusively, so a picture never replaces a
// file, not even one that appears meanwhile.
//
//   ViewPicture picture{width, height, std::move(bgra)};
//   std::string path, error;
//   if (!WriteViewPicture(folder, picture, &path, &error)) report(error);
//
// Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/ViewMode.h"

namespace kv {

struct ViewPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;  // B, G, R, A, top row first
  int64_t frameMs = 0;        // the time of the video frame it shows
};

// The file name of picture `number` ("kestrava-0007.png").
std::string ViewPictureName(int32_t number);

// Writes `bytes` as a new file in `folder` under the first name nameOf(1),
// nameOf(2), ... up to nameOf(most) that no file has yet; never over a file.
// False with *error (the system's reason) when it cannot be written.
bool WriteFirstFreeFile(const std::string& folder,
                        const std::function<std::string(int32_t)>& nameOf, int32_t most,
                        const std::vector<uint8_t>& bytes, std::string* path, std::string* error);

// Writes `picture` as the first free kestrava-NNNN.png in `folder`: true
// with *path (the folder joined with the name). False with *error (why, as
// the system words it, such as "Permission denied") when the folder cannot
// take it or the picture cannot be encoded; nothing is left behind then.
bool WriteViewPicture(const std::string& folder, const ViewPicture& picture, std::string* path,
                      std::string* error);

// What the player says of a saved view: "the view saved as PATH (pan P,
// tilt T, fov F, at S s)", angles rounded to a hundredth of a degree (no
// exponent, no "-0") and the time of the frame drawn to the millisecond,
// as kestrava-snapshot's --pan, --tilt, --fov and --at take them; a view
// mode other than the normal one adds ", view-mode WORD" (--view-mode).
std::string ViewPictureReport(const std::string& path, double pan, double tilt, double fov,
                              int64_t frameMs, ViewMode mode = ViewMode::Normal);

}  // namespace kv
