#include "support/e2e/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kv::test {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(poll);
  }
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ProcessOptions& options,
                                                  std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error != nullptr) *error = text;
    return nullptr;
  };
  if (options.argv.empty()) return fail("no program given");
  std::unique_ptr<ChildProcess> child(new ChildProcess());
  std::string folder = (std::filesystem::temp_directory_path() / "kv-child-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return fail("cannot make a folder for the output");
  child->folder_ = folder;
  child->stdoutPath_ = folder + "/stdout";
  child->stderrPath_ = folder + "/stderr";
  const int out = open(child->stdoutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(child->stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || err < 0) {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return fail("cannot open the output files");
  }

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : options.unsetEnv) drop = drop || u == name;
    for (const auto& s : options.env) drop = drop || s.first == name;
    if (!drop) envStrings.push_back(entry);
  }
  for (const auto& s : options.env) envStrings.push_back(s.first + "=" + s.second);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = options.argv;
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) {
    close(out);
    close(err);
    return fail(std::string("fork failed: ") + std::strerror(errno));
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);  // the test is already gone
    setpgid(0, 0);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    for (const int fd : options.inheritFds) fcntl(fd, F_SETFD, 0);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  close(err);
  child->pid_ = pid;
  return child;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) Stop(std::chrono::seconds(5));
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
}

bool ChildProcess::Reap(bool block) {
  if (status_) return true;
  int raw = 0;
  const pid_t r = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  ExitStatus s;
  if (WIFSIGNALED(raw)) {
    s.signalled = true;
    s.code = WTERMSIG(raw);
  } else {
    s.code = WEXITSTATUS(raw);
  }
  status_ = s;
  return true;
}

bool ChildProcess::IsRunning() { return !Reap(false); }

std::optional<ExitStatus> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  WaitUntil([&] { return Reap(false); }, limit, std::chrono::milliseconds(10));
  return status_;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

ExitStatus ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (!status_) {
    Signal(SIGTERM);
    if (!WaitForExit(grace)) {
      Signal(SIGKILL);
      Reap(true);
    }
  }
  return *status_;
}

std::string ChildProcess::Stdout() const { return ReadWhole(stdoutPath_); }
std::string ChildProcess::Stderr() const { return ReadWhole(stderrPath_); }

std::vector<std::string> ChildProcess::StdoutLines() const {
  std::vector<std::string> lines;
  const std::string text = Stdout();
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds limit) {
  bool found = false;
  WaitUntil(
      [&] {
        found = Stdout().find(text) != std::string::npos;
        return found || !IsRunning();
      },
      limit);
  return found || Stdout().find(text) != std::string::npos;
}

}  // namespace kv::test
