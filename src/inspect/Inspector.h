// The package inspector: walks a record tree from offset 0 and describes
// every record it reaches (common header, parameter list, list block and,
// for the classes it knows, their own fields), as an indented tree or JSON.
// Problems in the input become messages that name the offset; the walk never
// reads outside the buffer. Numbers stored as floats are kept as floats and
// printed in their shortest form that reads back to the same bits.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "model/RecordBuffer.h"
#include "model/RecordFormat.h"

namespace kv::inspect {

using Value = std::variant<int64_t, double, float, bool, std::string>;

struct Node {
  int64_t offset = 0;
  std::string label;  // what the record is, e.g. "parameter list"
  std::vector<std::pair<std::string, Value>> fields;
  std::vector<Node> children;

  void Add(std::string name, Value v) { fields.emplace_back(std::move(name), std::move(v)); }
};

struct Report {
  Node root;
  std::vector<std::string> problems;  // "offset 120: ..." in walk order
};

// The record tree from offset 0: a package or any current-layout record, a
// standalone legacy skin or component record, a lens file or a curve file.
Report InspectPackage(const uint8_t* data, size_t size);

// Whether the bytes begin as a standalone lens file (type 38) or curve file
// (type 36): no record mark, and the type word of those size-first records
// at +4. The first eight bytes decide.
bool StartsAsLensOrCurveFile(const uint8_t* data, size_t size);

// The JSON document for a file that could not be inspected:
// {"error": "<message>"} and a line end.
std::string FormatJsonError(const std::string& message);

std::string FormatTree(const Report& report);
std::string FormatJson(const Report& report);

// The shortest decimal text that reads back to exactly `v` ("2.9", "1e+30",
// "nan", "inf").
std::string NumberText(double v);
std::string NumberText(float v);

// Why [offset, offset + width) is not inside the buffer: "has a negative
// offset (-8)" or "reaches past the end of the package (120 bytes)".
std::string OutsideText(const RecordBuffer& buf, int64_t offset);

// Used by the class-specific views.
class Walker {
 public:
  Walker(const RecordBuffer& buffer, Report& report) : buffer_(buffer), report_(report) {}

  // Describes the current-layout record at offset; `role` labels it (empty:
  // named after its type).
  Node Record(const RecordBuffer& buf, int64_t offset, const std::string& role);
  void Problem(int64_t offset, const std::string& what);
  // The terminated text at offset; `field` names it in a problem ("name",
  // "description", ...). Empty when size <= 0 or the text is refused.
  std::string String(const RecordBuffer& buf, int64_t offset, int32_t size,
                     const std::string& field);
  // A picture record as an image loader takes it: a current-layout image
  // record (its type checked) or, without the record mark, a legacy image
  // record. The node is labelled `role`.
  Node Picture(const RecordBuffer& buf, int64_t offset, const std::string& role);

  const RecordBuffer& buffer() const { return buffer_; }

 private:
  void Parameters(const RecordBuffer& buf, const rec::Header& h, Node& node);
  void ParameterItems(const RecordBuffer& buf, int64_t listOffset, Node& list);
  void ListBlock(const RecordBuffer& buf, int64_t offset, int32_t type, Node& node);
  void PackageRoot(const RecordBuffer& buf, int64_t offset, Node& node);
  void Scene(const RecordBuffer& buf, int64_t offset, const rec::Header& h, Node& node);
  void DataSource(const RecordBuffer& buf, int64_t offset, Node& node);
  void ClassFields(const RecordBuffer& buf, int64_t offset, const rec::Header& h, Node& node);
  void Description(const RecordBuffer& buf, int64_t offset, int32_t sizeAt, Node& node);
  // The current-layout record whose offset (and size, when sizeAt >= 0) the
  // fields of the record at `offset` give; skipped when the size is 0. A
  // child whose loader reads it whatever the size says is given sizeAt -1.
  void Child(const RecordBuffer& buf, int64_t offset, int32_t offsetAt, int32_t sizeAt,
             const std::string& role, Node& node);
  // A record of a class with its own view (lens, spline, image). A lens is
  // shown whatever its size word (which its loader does not read) says; so
  // is a frame image whose offset names an image record. A frame image of
  // size 0 whose offset names no image record was not saved and is left out.
  void ClassView(const RecordBuffer& buf, int32_t offset, int32_t size, const std::string& role,
                 Node& parent);

  const RecordBuffer& buffer_;
  Report& report_;
};

std::string Utf8(std::u16string_view s);

}  // namespace kv::inspect
