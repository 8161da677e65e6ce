// ChildProcess: a program run by an end-to-end test. Its stdout and stderr
// go to files in a private temporary folder, so the test can read what it
// wrote so far at any moment without pipes that could fill up. The child
// dies with the test process (parent-death signal) and is stopped on
// destruction: SIGTERM, a grace period, then SIGKILL.
//
//   ProcessOptions o;
//   o.argv = {"/path/to/program", "--flag"};
//   o.env = {{"DISPLAY", ":7"}};
//   std::string error;
//   auto child = ChildProcess::Start(o, &error);
//   ASSERT_TRUE(child) << error;
//   ASSERT_TRUE(child->WaitForOutput("ready", std::chrono::seconds(30)));
//   auto status = child->WaitForExit(std::chrono::seconds(30));
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::test {

// Polls `condition` until it holds or `limit` passes (one last look at the
// end); the poll interval only spaces the looks, it is never the check.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll = std::chrono::milliseconds(20));

struct ProcessOptions {
  std::vector<std::string> argv{};  // argv[0]: the program's path
  std::vector<std::pair<std::string, std::string>>
      env{};                            // set (added to this process's environment)
  std::vector<std::string> unsetEnv{};  // removed from it
  std::string workingDirectory{};       // empty: this process's
  std::vector<int> inheritFds{};        // descriptors the child keeps at the same numbers
};

struct ExitStatus {
  bool signalled = false;  // ended by a signal
  int code = 0;            // exit code, or the signal number
  bool Succeeded() const { return !signalled && code == 0; }
};

class ChildProcess {
 public:
  // Null + *error when the folder or the process cannot be made (a program
  // that cannot be executed exits with 127 instead).
  static std::unique_ptr<ChildProcess> Start(const ProcessOptions& options,
                                             std::string* error = nullptr);
  ~ChildProcess();  // stops the child if still running, removes the output files
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool IsRunning();
  // The exit status once the child ended within `limit`; nullopt when it is
  // still running.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds limit);
  // SIGTERM, up to `grace` for it to end, then SIGKILL; the final status.
  ExitStatus Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  void Signal(int signal);

  std::string Stdout() const;  // everything written so far
  std::string Stderr() const;
  // Waits until stdout contains `text` (or the child ended without it).
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds limit);
  // Every line of stdout written so far (complete lines only).
  std::vector<std::string> StdoutLines() const;

 private:
  ChildProcess() = default;
  bool Reap(bool block);

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  std::string folder_;
  std::string stdoutPath_;
  std::string stderrPath_;
};

}  // namespace kv::test
