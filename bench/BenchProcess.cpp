/*
 * Runs one benchmark case in a child process and carries its figures back as text. In the child,
 * MeasuredWindow takes readings at both ends of a stretch of work while AnonPeak samples memory on
 * a second thread, and Print writes the map out; in the parent, RunChildCase starts the same
 * binary and parses those lines. The line format is shared by Print and RunChildCase and must
 * change in both.
 */
#include "BenchProcess.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BenchClips.h"

namespace kv::bench {

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  // Pushes the write to the kernel now, so that a refusal shows in the stream state.
  out.flush();
  return static_cast<bool>(out);
}

std::map<std::string, double> ThreadCpuSeconds() {
  std::map<std::string, double> byName;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // pid (comm) state ... utime stime are the 14th and 15th fields; the
    // name may hold spaces, so fields are counted after its closing bracket.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    // Skips the bracket and the blank after it, so the first word read is field 3.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    byName[line.substr(open + 1, close - open - 1)] += (utime + stime) / tick;
  }
  return byName;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Nearest rank: 10 values with p = 0.95 give 9.5, rounded up to the 10th; p = 0 is raised to
  // rank 1, the smallest.
  const double rank = std::ceil(p * static_cast<double>(v.size()));
  return v[std::clamp<size_t>(static_cast<size_t>(rank), 1, v.size()) - 1];
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// thread_ is declared last, so the mutex and the fields Run uses exist before it starts.
AnonPeak::AnonPeak() : thread_([this] { Run(); }) {}
AnonPeak::~AnonPeak() { Stop(); }

double AnonPeak::StopMb() {
  Stop();
  return static_cast<double>(peakKb_) / 1024;
}

void AnonPeak::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    peakKb_ = std::max(peakKb_, StatusField("RssAnon"));
    // Lets go of the mutex while waiting, so Stop can set stop_ and wake it early.
    cv_.wait_for(lock, std::chrono::milliseconds(5));
  }
  peakKb_ = std::max(peakKb_, StatusField("RssAnon"));
}

void AnonPeak::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // A second call, from the destructor after StopMb, finds nothing left to join.
  if (thread_.joinable()) thread_.join();
}

MeasuredWindow::MeasuredWindow(Results& r, bool sampleMemory) : r_(r) {
  if (sampleMemory) anon_ = std::make_unique<AnonPeak>();
  r_["reset_ok"] = ResetPeakRss() ? 1 : 0;
  r_["start_mb"] = static_cast<double>(StatusField("VmRSS")) / 1024;
  r_["start_anon_mb"] = static_cast<double>(StatusField("RssAnon")) / 1024;
  // CPU and clock are read last, so that setting up stays out of both figures.
  cpu0_ = CpuSeconds();
  t0_ = Clock::now();
}

double MeasuredWindow::End() {
  // The clock is read first, so joining the sampler does not lengthen the window.
  const double seconds = Seconds(t0_, Clock::now());
  r_["window_s"] = seconds;
  if (anon_) r_["anon_mb"] = anon_->StopMb();
  r_["cpu_s"] = CpuSeconds() - cpu0_;
  r_["peak_mb"] = static_cast<double>(StatusField("VmHWM")) / 1024;
  return seconds;
}

void Print(const Results& r) {
  for (const auto& [key, value] : r) std::printf("%s %.6f\n", key.c_str(), value);
  std::fflush(stdout);
}

namespace {

std::string SelfPath() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// A single-quoted word for the shell (a quote inside is closed, escaped,
// reopened).
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool RunChildCase(const std::vector<std::string>& arguments, Results* out, std::string* error) {
  std::string command = Quoted(SelfPath()) + " --kv-case";
  for (const std::string& a : arguments) command += " " + Quoted(a);
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *error = "cannot start the case";
    return false;
  }
  char line[1024];
  std::string messages;
  while (std::fgets(line, sizeof line, pipe)) {
    char key[64];
    double value = 0;
    char rest = 0;
    // Exactly two items: a trailing word would be a third, so "frames 3 late" counts as a message
    // while "cpu_s 1.25" is a result. A line keyed error is kept as a message even when a number
    // follows.
    if (std::sscanf(line, "%63s %lf %c", key, &value, &rest) == 2 && std::strcmp(key, "error") != 0)
      (*out)[key] = value;
    else
      messages += line;
  }
  const int status = pclose(pipe);
  if (status != 0 || out->empty()) {
    *error = "case failed: " + messages;
    return false;
  }
  return true;
}

}  // namespace kv::bench
