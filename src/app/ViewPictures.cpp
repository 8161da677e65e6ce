/*
 * Saves a picture as a PNG under a free numbered name and words the message that reports it.
 * WriteViewPicture encodes the picture in memory first and only then lets WriteFirstFreeFile try
 * the names in turn, so a picture that cannot be encoded creates no file. The names come in as a
 * function, which keeps the search for a free one independent of what is written.
 */
#include "app/ViewPictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/Texture.h"

namespace kv {

namespace {

constexpr int32_t kMostPictures = 999999;

bool Encode(const ViewPicture& picture, std::vector<uint8_t>& png) {
  const size_t row = static_cast<size_t>(picture.width) * 4u;
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.bgra.size() != row * static_cast<size_t>(picture.height))
    return false;
  std::unique_ptr<Texture> texture = Texture::Create(picture.width, picture.height);
  LockedRect locked;
  if (!texture || !texture->Lock(locked)) return false;
  // The texture's rows may lie further apart than the picture's (its pitch against `row`), so they
  // are copied one by one.
  for (int32_t y = 0; y < picture.height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
                picture.bgra.data() + static_cast<size_t>(y) * row, row);
  texture->Unlock();
  return ImageFile::SaveToMemory(*texture, ImageFileFormat::Png, png);
}

// write() may take only part of the bytes or be interrupted by a signal (EINTR); the loop goes on
// from `done` until all are out.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ViewPictureName(int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "kestrava-%04d.png", number);
  return name;
}

bool WriteFirstFreeFile(const std::string& folder,
                        const std::function<std::string(int32_t)>& nameOf, int32_t most,
                        const std::vector<uint8_t>& bytes, std::string* path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  for (int32_t number = 1; number <= most; ++number) {
    const std::string file = (std::filesystem::path(folder) / nameOf(number)).string();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a taken name moves on to the next number; another error, such as a missing folder, ends
    // the search with its reason.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(std::strerror(errno));
    const bool written = WriteAll(fd, bytes);
    // Kept before close() and unlink(), which may overwrite errno. close() is checked too, as some
    // file systems report a failed write only there.
    int why = errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed) why = errno;
    if (!written || !closed) {
      ::unlink(file.c_str());
      return fail(std::strerror(why));
    }
    if (path) *path = file;
    return true;
  }
  return fail("every name is taken");
}

bool WriteViewPicture(const std::string& folder, const ViewPicture& picture, std::string* path,
                      std::string* error) {
  std::vector<uint8_t> png;
  if (!Encode(picture, png)) {
    if (error) *error = "the picture cannot be encoded";
    return false;
  }
  return WriteFirstFreeFile(folder, ViewPictureName, kMostPictures, png, path, error);
}

namespace {

// Two decimals with the trailing zeros cut: 12.50 gives "12.5", 90.00 gives "90". -0.001 rounds to
// -0.0, which compares equal to 0.0 and is replaced by it.
std::string Rounded(double degrees) {
  double r = std::round(degrees * 100.0) / 100.0;
  if (r == 0.0 || !std::isfinite(r)) r = 0.0;  // no "-0", no "nan"
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", r);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string ViewPictureReport(const std::string& path, double pan, double tilt, double fov,
                              int64_t frameMs, ViewMode mode) {
  char at[32];
  std::snprintf(at, sizeof at, "%.3f", static_cast<double>(std::max<int64_t>(0, frameMs)) / 1000.0);
  const std::string how =
      mode == ViewMode::Normal ? std::string() : std::string(", view-mode ") + ViewModeWord(mode);
  return "the view saved as " + path + " (pan " + Rounded(pan) + ", tilt " + Rounded(tilt) +
         ", fov " + Rounded(fov) + ", at " + at + " s" + how + ")";
}

}  // namespace kv
