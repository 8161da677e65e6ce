// kestrava-inspect PATH [--tree | --json]: prints a package's record tree
// (every record with its fields), a short summary (--tree: the tour's
// scenes and the skin's controls) or the record tree as JSON. PATH takes
// the player's forms: a package file (any name), a folder holding
// imedia.zip, or a video file (what the player makes of it: its picture,
// declared projection and stereo layout, and the scene made for it). Exit
// code 0 when the walk found no problem, 1 when it did (the problems are
// also written to standard error), 2 for usage or an unreadable file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/CKestravaApp.h"
#include "tools/inspect/VideoView.h"

#include "model/CISIOFile.h"
#include "model/FileData.h"
#include "tools/inspect/Inspector.h"
#include "tools/inspect/SummaryViews.h"

int main(int argc, char** argv) {
  const char* path = nullptr;
  enum class Output { Records, Summary, Json } output = Output::Records;
  bool usage = argc < 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0 && output == Output::Records) {
      output = Output::Json;
    } else if (std::strcmp(argv[i], "--tree") == 0 && output == Output::Records) {
      output = Output::Summary;
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      usage = true;
    }
  }
  if (usage || !path) {
    std::fprintf(stderr,
                 "usage: kestrava-inspect PATH [--tree | --json]\n"
                 "  PATH         a package file, a folder holding imedia.zip, or a video file\n"
                 "  (no option)  every record with its fields\n"
                 "  --tree       a summary: the tour's scenes and the skin's controls\n"
                 "  --json       every record with its fields, as JSON\n");
    return 2;
  }
  std::string file = path;
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    file = (std::filesystem::path(file) / "imedia.zip").string();
  path = file.c_str();
  if (std::filesystem::is_regular_file(file, ec) && !kv::CKestravaApp::StartsWithRecordMark(file)) {
    kv::VideoProbe probe;
    std::string why;
    const std::string absolute = std::filesystem::absolute(file, ec).string();
    if (!kv::ProbeVideo(absolute, &probe, &why)) {
      std::fprintf(stderr, "kestrava-inspect: %s is neither a package nor a video: %s\n", path,
                   why.c_str());
      return 2;
    }
    const std::string text = kv::inspect::FormatVideo(absolute, probe, output == Output::Json);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  int32_t size = 0;
  const std::u16string wide = kv::Utf8ToUtf16(path);
  auto data = kv::ReadWholeFile(wide.c_str(), &size);
  if (!data) {
    std::fprintf(stderr, "kestrava-inspect: cannot read %s (missing, empty or unreadable)\n", path);
    return 2;
  }
  const kv::inspect::Report report =
      kv::inspect::InspectPackage(data.get(), static_cast<size_t>(size));
  const std::string text = output == Output::Json      ? kv::inspect::FormatJson(report)
                           : output == Output::Summary ? kv::inspect::FormatSummary(report)
                                                       : kv::inspect::FormatTree(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  for (const auto& p : report.problems) std::fprintf(stderr, "kestrava-inspect: %s\n", p.c_str());
  return report.problems.empty() ? 0 : 1;
}
