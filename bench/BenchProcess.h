// BenchProcess: what the benchmarks that run each case in a child process
// of their own share. A child measures one case over a window (CPU, private
// memory, time) and prints its results as "key value" lines on stdout; the
// parent starts the child (this same binary with --kv-case and the case's
// arguments) and reads them back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::bench {

using Clock = std::chrono::steady_clock;
using Results = std::map<std::string, double>;

double Seconds(Clock::time_point a, Clock::time_point b);
// User + system CPU of this process so far.
double CpuSeconds();
// Starts the high-water mark of resident memory afresh at the current
// resident size; false where the kernel does not allow it.
bool ResetPeakRss();
// CPU seconds of this process's threads so far, summed by thread name.
std::map<std::string, double> ThreadCpuSeconds();
double Percentile(std::vector<double> v, double p);
double Median(std::vector<double> v);

// The highest private (anonymous) resident memory while it lives, sampled
// every 5 ms. Peak RSS also counts the pages of shared libraries it touched:
// a graphics driver maps about 50 MB of them (shared with every other process
// that draws), which a decode-only run never loads.
class AnonPeak {
 public:
  AnonPeak();
  ~AnonPeak();
  AnonPeak(const AnonPeak&) = delete;
  AnonPeak& operator=(const AnonPeak&) = delete;
  double StopMb();

 private:
  void Run();
  void Stop();
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  int64_t peakKb_ = 0;
  std::thread thread_;
};

// The measured window of a case, the same for FFmpeg and the engine: memory
// at its start, then CPU, private memory and time until End, which writes
// window_s, cpu_s, anon_mb and peak_mb (and start_mb, start_anon_mb,
// reset_ok at the start). Sampling the private memory costs a thread about
// 2% of a core: a window that measures a resting process does without it
// (no anon_mb).
class MeasuredWindow {
 public:
  explicit MeasuredWindow(Results& r, bool sampleMemory = true);
  Clock::time_point Start() const { return t0_; }
  // Ends the window; its length in seconds.
  double End();

 private:
  Results& r_;
  double cpu0_ = 0;
  std::unique_ptr<AnonPeak> anon_;
  Clock::time_point t0_;
};

// Child side: the results on stdout, one "key value" line each.
void Print(const Results& r);

// Parent side: runs this binary with `--kv-case` and `arguments` (each
// quoted), collecting the child's "key value" lines into *out; false with
// the child's other output in *error when it fails or prints no result.
bool RunChildCase(const std::vector<std::string>& arguments, Results* out, std::string* error);

// The private memory playing added: the highest private memory over the
// window less what the process held at its start.
inline double OwnMb(const Results& r) {
  const auto anon = r.find("anon_mb"), start = r.find("start_anon_mb");
  return (anon != r.end() ? anon->second : 0) - (start != r.end() ? start->second : 0);
}

}  // namespace kv::bench
