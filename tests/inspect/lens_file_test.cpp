// The inspector reads the standalone lens file and curve file (size-first
// records without the record mark) as their loaders do, and the program
// prints one JSON document with --json whatever the file is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "inspect/Inspector.h"
#include "inspect/ReportText.h"
#include "inspect/SummaryViews.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "model/CISMemoryFile.h"
#include "model/RecordFormat.h"
#include "support/RecordTestUtil.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

using test::AllProblems;
using test::Has;

// A five-knot curve.
void MakeCurve(CSpline& curve) {
  // Both rows hold five values, matching the count passed to SetPoints. The x values rise from 0
  // to 1, and the curve file test expects that upper end as its domain max.
  const float xs[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
  const float ys[] = {0.0f, 0.3f, 0.55f, 0.85f, 1.0f};
  EXPECT_TRUE(curve.SetPoints(xs, ys, 5));
}

Bytes LensFile() {
  CLens lens;
  lens.SetLensName(u"Fisheye");
  lens.SetLensInfo(u"ring 8mm");
  lens.SetAngles(-60.0f, 30.0f);
  CSpline curve;
  MakeCurve(curve);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be used
  // in a function that returns bytes.
  EXPECT_TRUE(lens.SetCurve(&curve));
  CISMemoryFile file;
  ChildDirectory dir(1);
  const int32_t end = lens.SaveStandalone(&file, 0, &dir);
  EXPECT_GT(end, 0);
  // SaveStandalone starts at 0 and returns the end of what it wrote, so the copy is cut there and
  // takes nothing the buffer may hold beyond it.
  return Bytes(file.GetBuffer(), file.GetBuffer() + end);
}

Bytes CurveFile() {
  CSpline curve;
  MakeCurve(curve);
  CISMemoryFile file;
  ChildDirectory dir(1);
  const int32_t end = curve.SaveStandalone(&file, 0, &dir);
  EXPECT_GT(end, 0);
  return Bytes(file.GetBuffer(), file.GetBuffer() + end);
}

TEST(InspectLensFiles, LensAndCurveFilesAreShownAsTheirLoadersReadThem) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> shown;  // in the record tree
    std::string summary;
  };
  const Case cases[] = {
      {"lens file",
       LensFile(),
       {"lens file", "lens name: \"Fisheye\"", "lens info: \"ring 8mm\"", "min angle: -60",
        "max angle: 30", "lens curve", "knot count: 5"},
       "lens file \"Fisheye\": elevation -60 to 30\n  curve: 5 knots\n"},
      {"curve file",
       CurveFile(),
       {"curve file", "knot count: 5", "domain max: 1"},
       "curve file: 5 knots\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(inspect::StartsAsLensOrCurveFile(c.bytes.data(), c.bytes.size()));
    const inspect::Report report = inspect::InspectPackage(c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(report.problems.empty()) << AllProblems(report);
    const std::string tree = inspect::FormatTree(report);
    for (const std::string& part : c.shown) EXPECT_TRUE(Has(tree, part)) << part << "\n" << tree;
    // The summary is compared whole, not searched, so an extra line or a changed indent fails the
    // case as well.
    EXPECT_EQ(inspect::FormatSummary(report), c.summary + "no problems\n");
  }
}

// What the lens-file loader refuses is named, never read outside the bytes.
TEST(InspectLensFiles, ALensFileTheLoaderRefusesIsReportedWithTheReason) {
  const Bytes good = LensFile();
  // Taken from the undamaged file, since one case below overwrites the first value of the
  // directory itself.
  const int32_t directory = test::GetI32(good, CLens::kDirectoryAt);
  struct Case {
    const char* name;
    int32_t at;
    int32_t value;
    std::string problem;
  };
  // Each row changes a single int32. An entry count of 0 leaves no place for a curve, a directory
  // offset of 0 points at the record's own start, and 1000 entries or 100000 characters cannot fit
  // in so small a file.
  const Case cases[] = {
      {"no directory entries", CLens::kEntryCountAt, 0, "0 directory entries"},
      {"a directory before the record", CLens::kDirectoryAt, 0, "does not follow the record"},
      {"a directory past the end", CLens::kEntryCountAt, 1000, "directory of 1000 entries"},
      {"no curve entry", directory, 37, "no directory entry names a curve"},
      {"a name past the end", CLens::kNameSizeAt, 100000, "lens name (100000 characters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    test::PutI32(bytes, static_cast<size_t>(c.at), c.value);
    CLens lens;
    // The loader gets the same bytes as the inspector, which keeps the two in step: what one
    // refuses, the other has to explain.
    EXPECT_FALSE(lens.LoadStandalone(test::View(bytes), CLens::kRecordType, 0));
    const inspect::Report report = inspect::InspectPackage(bytes.data(), bytes.size());
    ASSERT_FALSE(report.problems.empty());
    EXPECT_TRUE(Has(AllProblems(report), c.problem)) << AllProblems(report);
  }
}

#ifdef KV_INSPECT_PROGRAM
// Compiled only where the build defines KV_INSPECT_PROGRAM as the path of the program to run. The
// code stays -1 unless the program ended by a normal exit.
struct ProgramRun {
  int code = -1;
  std::string out, errors;
};

// A file that cannot be opened gives an empty string and no error, so a missing output shows up in
// the caller's checks on the text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ProgramRun Inspect(const std::string& path, const std::string& option) {
  // The process id keeps test processes running side by side from overwriting each other's output.
  // Within one process the names repeat, so the text is read into strings before the next run
  // replaces it.
  const std::string out = ::testing::TempDir() + "inspect_lens.out." + std::to_string(getpid());
  const std::string errors = ::testing::TempDir() + "inspect_lens.err." + std::to_string(getpid());
  // The paths are quoted for the shell, but the option is not: an empty option then vanishes,
  // where a quoted one would reach the program as an empty argument.
  const std::string command = std::string("'") + KV_INSPECT_PROGRAM + "' '" + path + "' " + option +
                              " > '" + out + "' 2> '" + errors + "'";
  ProgramRun run;
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so the code has to be unpacked; a
  // program ended by a signal counts as -1.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(out);
  run.errors = ReadText(errors);
  return run;
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

TEST(InspectLensFiles, TheProgramReadsLensAndCurveFiles) {
  const std::string dir = ::testing::TempDir() + "inspect_lens_files." + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(WriteBytes(dir + "/fisheye.lens", LensFile()));
  ASSERT_TRUE(WriteBytes(dir + "/fisheye.curve", CurveFile()));
  for (const char* file : {"fisheye.lens", "fisheye.curve"}) {
    SCOPED_TRACE(file);
    const ProgramRun plain = Inspect(dir + "/" + file, "");
    EXPECT_EQ(plain.code, 0) << plain.errors;
    EXPECT_TRUE(Has(plain.out, "knot count: 5")) << plain.out;
    // With --tree the program prints the short summary, which says "5 knots"; without an option it
    // prints the record tree, which says "knot count: 5".
    const ProgramRun summary = Inspect(dir + "/" + file, "--tree");
    EXPECT_EQ(summary.code, 0) << summary.errors;
    EXPECT_TRUE(Has(summary.out, "5 knots")) << summary.out;
    const ProgramRun json = Inspect(dir + "/" + file, "--json");
    EXPECT_EQ(json.code, 0) << json.errors;
    // The last argument turns exceptions off, so text that is not JSON gives a discarded value and
    // the test can print it.
    const auto doc = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << json.out;
    EXPECT_TRUE(doc["problems"].empty()) << json.out;
  }
  std::filesystem::remove_all(dir);
}

// With --json standard output holds one JSON document whatever happens:
// the record tree, the video's description, or an error object with the
// message that standard error also gets.
TEST(InspectLensFiles, WithJsonEveryOutcomeIsOneJsonDocument) {
  const std::string dir =
      ::testing::TempDir() + "inspect_json_outcomes." + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  // The stream is a temporary that is closed at the end of this statement, so the text is on disk
  // before the program runs.
  std::ofstream(dir + "/notes.txt") << "neither a package nor a video";
  ASSERT_TRUE(WriteBytes(dir + "/fisheye.lens", LensFile()));
  struct Case {
    const char* name;
    // Holds its own shell quotes, since the bad-option row passes no path at all, which Inspect
    // could not express.
    std::string args;
    int code;
    std::string error;  // empty: no error object
  };
  // The inspected lens file exits with 0 and the failures with 2. The folder row uses the test
  // directory itself, which holds two files but no imedia.zip.
  const Case cases[] = {
      {"a lens file", "'" + dir + "/fisheye.lens' --json", 0, ""},
      {"neither a package nor a video", "'" + dir + "/notes.txt' --json", 2,
       "is neither a package nor a video"},
      {"a missing file", "'" + dir + "/missing.zip' --json", 2, "cannot read"},
      {"a folder without a package", "'" + dir + "' --json", 2, "imedia.zip"},
      {"a bad option", "--json --tree", 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = ::testing::TempDir() + "inspect_json.out." + std::to_string(getpid());
    const std::string errors =
        ::testing::TempDir() + "inspect_json.err." + std::to_string(getpid());
    const int status = std::system((std::string("'") + KV_INSPECT_PROGRAM + "' " + c.args + " > '" +
                                    out + "' 2> '" + errors + "'")
                                       .c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code);
    const std::string text = ReadText(out);
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << "not one JSON document:\n" << text;
    // A run that succeeds must not carry an error member, and the message checks below do not
    // apply to it.
    if (c.error.empty()) {
      EXPECT_FALSE(doc.contains("error")) << text;
      continue;
    }
    ASSERT_TRUE(doc.contains("error") && doc["error"].is_string()) << text;
    const std::string message = doc["error"];
    EXPECT_TRUE(Has(message, c.error)) << message;
    // The same wording is looked for in both outputs, so a message sent to just one of them fails.
    EXPECT_TRUE(Has(ReadText(errors), c.error)) << ReadText(errors);
  }
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace kv
