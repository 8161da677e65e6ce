#include "platform/sys/FileReplacing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv {

bool WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size, std::string* why,
                        const std::function<bool(const std::string& written)>& check) {
  auto fail = [&](const std::string& what) {
    if (why) *why = what;
    return false;
  };
  if (size > 0 && !data) return fail(path + ": nothing to write");
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string temp = folder + "/.kestrava-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return fail(folder + ": cannot write there (" + std::strerror(errno) + ")");
  temp = name.data();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string err = std::strerror(n < 0 ? errno : EIO);
      close(fd);
      unlink(temp.c_str());
      return fail(temp + ": cannot be written (" + err + ")");
    }
    done += static_cast<size_t>(n);
  }
  // The file gets the permissions a newly created file would have.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  const bool synced = fsync(fd) == 0;
  const int syncError = errno;
  if (close(fd) != 0 || !synced) {
    const std::string err = std::strerror(synced ? errno : syncError);
    unlink(temp.c_str());
    return fail(temp + ": cannot be written (" + err + ")");
  }
  if (check && !check(temp)) {
    unlink(temp.c_str());
    return fail(path + ": the file written was refused by its check");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string err = std::strerror(errno);
    unlink(temp.c_str());
    return fail(path + ": cannot be written (" + err + ")");
  }
  return true;
}

}  // namespace kv
