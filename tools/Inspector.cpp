#include "tools/Inspector.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "model/CISIOFile.h"
#include "model/CISParameter.h"
#include "tools/inspect/ComponentViews.h"
#include "tools/inspect/ImageViews.h"
#include "tools/inspect/LensViews.h"
#include "tools/inspect/SkinViews.h"

namespace kv::inspect {

namespace {

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Media records name themselves by type, and by the class code at +56.
constexpr int32_t kSceneType = 0;
constexpr int32_t kTourType = 1;
constexpr int32_t kTourClassCode = 16;
constexpr int32_t kRootType = 9;
constexpr int32_t kRootClassCode = 17;

bool IsListType(int32_t type) {
  switch (type) {
    case rec::kIconList:
    case rec::kParameterList:
    case rec::kPartitionList:
    case rec::kComponentList:
    case rec::kTextLineList:
    case rec::kSceneList:
      return true;
    default:
      return false;
  }
}

const char* TypeName(int32_t type) {
  switch (type) {
    case rec::kComponent: return "component or media";
    case rec::kImage: return "image";
    case rec::kIcon: return "icon";
    case rec::kIconList: return "icon list";
    case rec::kParameter: return "parameter";
    case rec::kParameterList: return "parameter list";
    case rec::kPartitionList: return "partition list";
    case rec::kState: return "state";
    case rec::kComponentList: return "component list";
    case rec::kTextLineList: return "text-line list";
    case rec::kDataSource: return "data source";
    case rec::kSceneList: return "scene list";
    default: return "record";
  }
}

}  // namespace

std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

void Walker::Problem(int64_t offset, const std::string& what) {
  report_.problems.push_back("offset " + std::to_string(offset) + ": " + what);
}

std::string Walker::String(const RecordBuffer& buf, int64_t offset, int32_t size, const char* field) {
  if (size <= 0) return {};
  auto s = buf.ReadTerminatedString(offset);
  if (!s) {
    Problem(offset, std::string(field) + " string has no terminator inside the buffer");
    return {};
  }
  return Utf8(*s);
}

Node Walker::Record(const RecordBuffer& buf, int64_t offset, const std::string& role) {
  Node node;
  node.offset = offset;
  node.label = role;
  rec::Header h;
  if (!buf.Has(offset, rec::kCommonHeaderSize)) {
    Problem(offset, "record header (44 bytes) reaches past the end of the buffer (" +
                        std::to_string(buf.size()) + " bytes)");
    return node;
  }
  if (!rec::ReadHeader(buf, offset, h)) {
    Problem(offset, "records nested too deeply or too many records (a cycle?)");
    return node;
  }
  if (h.magic != rec::kMagic) {
    Problem(offset, "no record magic (found " + Hex(h.magic) + "); not a current-layout record");
    return node;
  }
  if (!(h.version >= rec::kVersion)) {
    Problem(offset, "format version " + std::to_string(h.version) + " is below 3.0");
    return node;
  }
  if (node.label.empty()) node.label = TypeName(h.type);
  node.Add("type", int64_t{h.type});
  node.Add("kind", int64_t{h.kind});
  node.Add("header size", int64_t{h.headerSize});
  node.Add("total size", int64_t{h.totalSize});
  if (h.totalSize < 0 || !buf.Has(offset, h.totalSize))
    Problem(offset, "total size " + std::to_string(h.totalSize) + " reaches past the end of the buffer");
  if (h.type != rec::kDataSource) {
    node.Add("id", int64_t{h.id});
    if (h.nameSize > 0) node.Add("name", String(buf, h.nameOffset, h.nameSize, "name"));
    Parameters(buf, h, node);
  }
  if (h.type == rec::kParameterList) {
    ParameterItems(buf, offset, node);
  } else if (IsListType(h.type)) {
    ListBlock(buf, offset, node);
  }
  ClassFields(buf, offset, h, node);
  return node;
}

void Walker::Parameters(const RecordBuffer& buf, const rec::Header& h, Node& node) {
  if (h.paramSize <= 0) return;
  const RecordBuffer nested = buf.Nested();
  rec::Header lh;
  if (!rec::ReadCurrentHeader(nested, h.paramOffset, lh, rec::kParameterList)) {
    Problem(h.paramOffset, "parameter list is missing, truncated or not of type 6");
    return;
  }
  Node list;
  list.offset = h.paramOffset;
  list.label = "parameters";
  ParameterItems(nested, h.paramOffset, list);
  node.children.push_back(std::move(list));
}

void Walker::ParameterItems(const RecordBuffer& nested, int64_t listOffset, Node& list) {
  const int32_t count = nested.I32(listOffset + rec::kChildCountAt);
  const int32_t dir = nested.I32(listOffset + rec::kDirectoryOffsetAt);
  list.Add("count", int64_t{count});
  if (!rec::DirectoryFits(nested, dir, count)) {
    Problem(dir, "parameter directory of " + std::to_string(count) + " entries reaches past the end");
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(nested, dir, count, i);
    if (e.type != rec::kParameter) continue;
    CISParameter p;
    if (!p.Load(nested.Nested(), e.offset, nullptr)) {
      Problem(e.offset, "parameter record refused");
      continue;
    }
    Node pn;
    pn.offset = e.offset;
    pn.label = "parameter";
    pn.Add("name", p.GetName() ? Utf8(p.GetName()) : std::string());
    pn.Add("kind", int64_t{p.GetKind()});
    if (p.GetKind() == CISParameter::kKindInteger) {
      pn.Add("value", int64_t{p.AsInteger()});
    } else if (p.GetKind() == CISParameter::kKindString && p.AsString()) {
      pn.Add("value", Utf8(p.AsString()));
    } else {
      std::string hex;
      for (int32_t k = 0; k < p.GetDataSize() && k < 32; ++k) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", p.GetData()[k]);
        hex += b;
      }
      pn.Add("bytes", hex);
    }
    list.children.push_back(std::move(pn));
  }
}

void Walker::ListBlock(const RecordBuffer& buf, int64_t offset, Node& node) {
  const int32_t count = buf.I32(offset + rec::kChildCountAt);
  const int32_t dir = buf.I32(offset + rec::kDirectoryOffsetAt);
  node.Add("child count", int64_t{count});
  if (count < 0 || !rec::DirectoryFits(buf, dir, count)) {
    Problem(offset, "child directory of " + std::to_string(count) + " entries at " +
                        std::to_string(dir) + " reaches past the end of the buffer");
    return;
  }
  const RecordBuffer nested = buf.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buf, dir, count, i);
    // A child that saved nothing leaves its entry all zero.
    if (e.type == 0 && e.kind == 0 && e.offset == 0 && e.size == 0) continue;
    node.children.push_back(Record(nested, e.offset, ""));
  }
}

void Walker::Description(const RecordBuffer& buf, int64_t offset, int32_t sizeAt, Node& node) {
  const int32_t size = buf.I32(offset + sizeAt);
  if (size > 0) node.Add("description", String(buf, buf.I32(offset + sizeAt + 4), size, "description"));
}

void Walker::Child(const RecordBuffer& buf, int64_t offset, int32_t offsetAt, int32_t sizeAt,
                   const std::string& role, Node& node) {
  if (sizeAt >= 0 && buf.I32(offset + sizeAt) <= 0) return;
  node.children.push_back(Record(buf.Nested(), buf.I32(offset + offsetAt), role));
}

void Walker::ClassFields(const RecordBuffer& buf, int64_t offset, const rec::Header& h, Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  if (!buf.Has(offset, h.headerSize > 0 ? h.headerSize : 0)) {
    Problem(offset, "header of " + std::to_string(h.headerSize) + " bytes reaches past the end");
    return;
  }
  if (h.type == kRootType && h.headerSize >= 96 && word(56) == kRootClassCode) {
    node.label = "package root";
    Description(buf, offset, 60, node);
    node.Add("tour class code", int64_t{word(76)});
    Child(buf, offset, 68, 72, "tour", node);
    if (buf.I32(offset + 92) > 0) {
      // The skin is a current record or a legacy skin root.
      const RecordBuffer nested = buf.Nested();
      const int32_t at = buf.I32(offset + 88);
      Node skin;
      if (DescribeLegacySkin(*this, nested, at, skin)) {
        node.children.push_back(std::move(skin));
      } else {
        node.children.push_back(Record(nested, at, "skin"));
      }
    }
    return;
  }
  if (h.type == kTourType && h.headerSize >= 76 && word(56) == kTourClassCode) {
    node.label = "virtual tour";
    Description(buf, offset, 60, node);
    Child(buf, offset, 68, 72, "scene list", node);
    return;
  }
  if (h.type == rec::kSceneList && h.headerSize >= 64) {
    Description(buf, offset, 56, node);
    return;
  }
  if (h.type == kSceneType && h.headerSize >= 188) {
    node.label = "scene";
    node.Add("picture", std::string(h.kind == 2 ? "rectangular" : h.kind == 3 ? "circular" : "unknown kind"));
    Description(buf, offset, 156, node);
    static const char* const kGeometry[] = {"image width", "image height", "bit depth",
                                            "horizontal orientation", "vertical orientation",
                                            "circle centre x", "circle centre y", "inner radius",
                                            "outer radius"};
    for (int i = 0; i < 9; ++i) node.Add(kGeometry[i], int64_t{word(64 + 4 * i)});
    static const char* const kView[] = {"initial pan", "initial tilt", "initial fov", "pan min",
                                        "pan max", "tilt min", "tilt max", "fov min", "fov max"};
    for (int i = 0; i < 9; ++i) node.Add(kView[i], int64_t{word(100 + 4 * i)});
    node.Add("view flag", int64_t{word(136)});
    node.Add("drag speed (stored)", int64_t{word(140)});
    node.Add("button speed (stored)", int64_t{word(144)});
    node.Add("view mode", int64_t{word(148)});
    node.Add("damping", int64_t{word(152)});
    Child(buf, offset, 164, 168, "data source", node);
    ClassView(buf, word(172), word(176), "lens", node);
    ClassView(buf, word(180), word(184), "frame image", node);
    return;
  }
  if (IsComponentRecord(buf, offset, h)) {
    DescribeComponent(*this, buf, offset, h, node);
    return;
  }
  switch (h.type) {
    case rec::kState: DescribeState(*this, buf, offset, node); return;
    case rec::kImage: DescribeImage(*this, buf, offset, node); return;
    case rec::kIcon: DescribeIcon(*this, buf, offset, node); return;
    case rec::kIconList: DescribeIconList(*this, buf, offset, node); return;
    default: break;
  }
  if (h.type == rec::kDataSource && buf.Has(offset, 108)) {
    node.Add("source kind", int64_t{word(56)});
    const char* names[] = {"location", "string 2", "string 3", "string 4"};
    for (int i = 0; i < 4; ++i) {
      const int32_t size = word(76 + 8 * i);
      if (size > 0) node.Add(names[i], String(buf, word(80 + 8 * i), size, names[i]));
    }
    node.Add("value 1", int64_t{word(68)});
    node.Add("value 2", int64_t{word(72)});
    node.Add("block size", int64_t{word(64)});
  }
}

void Walker::ClassView(const RecordBuffer& buf, int32_t offset, int32_t size, const std::string& role,
                       Node& parent) {
  if (size <= 0) return;
  Node node;
  node.offset = offset;
  node.label = role;
  node.Add("size", int64_t{size});
  if (!buf.Has(offset, size)) {
    Problem(offset, role + " record of " + std::to_string(size) + " bytes reaches past the end");
  } else if (role == "lens") {
    DescribeLens(*this, buf.Nested(), offset, node);
  } else {
    // An image record: current layout (its header first) or legacy.
    rec::Header h;
    const RecordBuffer nested = buf.Nested();
    if (rec::ReadHeader(nested, offset, h) && rec::IsCurrent(h)) {
      node = Record(nested, offset, role);
    } else {
      DescribeImage(*this, nested, offset, node);
    }
  }
  parent.children.push_back(std::move(node));
}

Report InspectPackage(const uint8_t* data, size_t size) {
  Report report;
  RecordBuffer buffer(data, size);
  Walker walker(buffer, report);
  if (size == 0) {
    walker.Problem(0, "the package is empty");
    return report;
  }
  // A legacy skin, command, button or tooltip record stands alone (no magic).
  Node legacy;
  if (buffer.Has(0, 8) && buffer.U32(0) != rec::kMagic &&
      (DescribeLegacySkin(walker, buffer, 0, legacy) ||
       DescribeLegacyComponent(walker, buffer, 0, legacy))) {
    report.root = std::move(legacy);
    return report;
  }
  report.root = walker.Record(buffer, 0, "");
  return report;
}

namespace {

std::string JsonEscape(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string ValueText(const Value& v, bool json) {
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto* d = std::get_if<double>(&v)) {
    if (json && !std::isfinite(*d)) return "null";
    std::ostringstream os;
    os << *d;
    return os.str();
  }
  const auto& s = std::get<std::string>(v);
  return json ? JsonEscape(s) : "\"" + s + "\"";
}

void Tree(const Node& n, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + "@" + std::to_string(n.offset) + " " +
         n.label + "\n";
  for (const auto& [name, v] : n.fields)
    out += std::string(static_cast<size_t>(depth) * 2 + 4, ' ') + name + ": " + ValueText(v, false) + "\n";
  for (const auto& c : n.children) Tree(c, depth + 1, out);
}

void Json(const Node& n, int depth, std::string& out) {
  const std::string pad(static_cast<size_t>(depth) * 2, ' ');
  out += "{\"offset\": " + std::to_string(n.offset) + ", \"label\": " + JsonEscape(n.label) +
         ", \"fields\": {";
  bool first = true;
  for (const auto& [name, v] : n.fields) {
    out += (first ? "" : ", ") + JsonEscape(name) + ": " + ValueText(v, true);
    first = false;
  }
  out += "}, \"children\": [";
  for (size_t i = 0; i < n.children.size(); ++i) {
    out += (i ? ",\n" : "\n") + pad + "  ";
    Json(n.children[i], depth + 1, out);
  }
  out += n.children.empty() ? "]}" : "\n" + pad + "]}";
}

}  // namespace

std::string FormatTree(const Report& report) {
  std::string out;
  Tree(report.root, 0, out);
  for (const auto& p : report.problems) out += "problem: " + p + "\n";
  return out;
}

std::string FormatJson(const Report& report) {
  std::string out = "{\"root\": ";
  Json(report.root, 1, out);
  out += ",\n \"problems\": [";
  for (size_t i = 0; i < report.problems.size(); ++i)
    out += (i ? ", " : "") + JsonEscape(report.problems[i]);
  out += "]}\n";
  return out;
}

}  // namespace kv::inspect
