// kestrava-inspect PATH [--tree | --json]: prints a package's record tree
// (every record with its fields), a short summary (--tree: the tour's
// scenes and the skin's controls) or the record tree as JSON. PATH takes
// the player's forms: a package file (any name), a folder holding
// imedia.zip, or a video file (what the player makes of it: its picture,
// declared projection and stereo layout, and the scene made for it); it also
// reads a standalone lens file or curve file. Exit code 0 when the walk found
// no problem, 1 when it did (the problems are also written to standard
// error), 2 for usage or an unreadable file. With --json standard output
// holds one JSON document in every case: {"error": "..."} when nothing could
// be inspected.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/CKestravaApp.h"
#include "inspect/VideoView.h"

#include "inspect/Inspector.h"
#include "inspect/SummaryViews.h"
#include "model/CISIOFile.h"
#include "model/FileData.h"

namespace {

// The first bytes of a file (fewer when it is shorter).
std::string FileHead(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string head(count, '\0');
  in.read(head.data(), static_cast<std::streamsize>(count));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  enum class Output { Records, Summary, Json } output = Output::Records;
  bool usage = argc < 2;
  bool json = false;  // --json given, even among bad options
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) json = true;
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
  // Nothing to inspect: the message on standard error and, asked for JSON,
  // as the one document on standard output.
  const auto fail = [&](const std::string& message) {
    std::fprintf(stderr, "kestrava-inspect: %s\n", message.c_str());
    if (json) {
      const std::string text = kv::inspect::FormatJsonError(message);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 2;
  };
  if (usage || !path) {
    std::fprintf(stderr,
                 "usage: kestrava-inspect PATH [--tree | --json]\n"
                 "  PATH         a package file, a folder holding imedia.zip, a video file,\n"
                 "               or a lens or curve file\n"
                 "  (no option)  every record with its fields\n"
                 "  --tree       a summary: the tour's scenes and the skin's controls\n"
                 "  --json       every record with its fields, as JSON\n");
    if (json) {
      const std::string text =
          kv::inspect::FormatJsonError("usage: kestrava-inspect PATH [--tree | --json]");
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 2;
  }
  std::string file = path;
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec))
    file = (std::filesystem::path(file) / "imedia.zip").string();
  path = file.c_str();
  if (std::filesystem::is_regular_file(file, ec) && !kv::CKestravaApp::StartsWithRecordMark(file)) {
    const std::string head = FileHead(file, 8);
    if (!kv::inspect::StartsAsLensOrCurveFile(reinterpret_cast<const uint8_t*>(head.data()),
                                              head.size())) {
      kv::VideoProbe probe;
      std::string why;
      const std::string absolute = std::filesystem::absolute(file, ec).string();
      if (!kv::ProbeVideo(absolute, &probe, &why))
        return fail(std::string(path) + " is neither a package nor a video: " + why);
      const std::string text = kv::inspect::FormatVideo(absolute, probe, output == Output::Json);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return 0;
    }
  }
  int32_t size = 0;
  const std::u16string wide = kv::Utf8ToUtf16(path);
  auto data = kv::ReadWholeFile(wide.c_str(), &size);
  if (!data) return fail("cannot read " + std::string(path) + " (missing, empty or unreadable)");
  const kv::inspect::Report report =
      kv::inspect::InspectPackage(data.get(), static_cast<size_t>(size));
  const std::string text = output == Output::Json      ? kv::inspect::FormatJson(report)
                           : output == Output::Summary ? kv::inspect::FormatSummary(report)
                                                       : kv::inspect::FormatTree(report);
  std::fwrite(text.data(), 1, text.size(), stdout);
  for (const auto& p : report.problems) std::fprintf(stderr, "kestrava-inspect: %s\n", p.c_str());
  return report.problems.empty() ? 0 : 1;
}
