/*
 * Walks a package held in memory, builds a tree of labelled nodes from it and prints that tree,
 * with a list of problems, as text or JSON. InspectPackage looks at the first bytes to choose
 * between the legacy views, the lens and curve views and Record. Record reads the common header,
 * then adds parameters, list children and class fields, and the records found there mostly come
 * back through Record with a Nested() buffer. Damage goes into the shared report through
 * Walker::Problem, and the walk carries on with whatever can still be read. A node left without
 * fields tells the caller that its header was refused.
 */
#include "inspect/Inspector.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/CISkinnableMedia.h"
#include "imaging/LegacyImageDecoder.h"
#include "inspect/ComponentViews.h"
#include "inspect/ImageViews.h"
#include "inspect/LensViews.h"
#include "inspect/SkinViews.h"
#include "media/CIScene.h"
#include "media/CISceneList.h"
#include "media/CIVirtualTour.h"
#include "media/CLens.h"
#include "media/CSpline.h"
#include "model/CIDataSource.h"
#include "model/CISIOFile.h"
#include "model/CISParameter.h"

namespace kv::inspect {

namespace {

// Gives eight digits with leading zeros, so 0x1A becomes "0x0000001A"; ten characters and the
// terminating zero fit in the 16 bytes.
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Media records name themselves by type, and by the class code at +56.
constexpr int32_t kSceneType = 0;
constexpr int32_t kClassCodeAt = CISkinnableMedia::kClassCodeAt;

// std::to_chars without a format gives the shortest text that reads back to the same value of type
// T, whatever the locale. That text is far shorter than 64 characters, so the error code is not
// looked at.
template <class T>
std::string Shortest(T v) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

// True for the types whose records hold a child count and a directory. The parameter list counts
// as one, but Record tests for it first because its entries are loaded by ParameterItems and not
// by ListBlock.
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

// Record uses this name as the label when the caller gives no role. An unlisted type still gets a
// usable word, "record", so the result is never null.
const char* TypeName(int32_t type) {
  switch (type) {
    case rec::kComponent:
      return "component or media";
    case rec::kImage:
      return "image";
    case rec::kIcon:
      return "icon";
    case rec::kIconList:
      return "icon list";
    case rec::kParameter:
      return "parameter";
    case rec::kParameterList:
      return "parameter list";
    case rec::kPartitionList:
      return "partition list";
    case rec::kState:
      return "state";
    case rec::kComponentList:
      return "component list";
    case rec::kTextLineList:
      return "text-line list";
    case rec::kDataSource:
      return "data source";
    case rec::kSceneList:
      return "scene list";
    default:
      return "record";
  }
}

// "a state", "an icon".
std::string WithArticle(const std::string& name) {
  // The search must hit at position 0, so just a leading lower-case vowel gives "an"; an empty
  // name gets "a ".
  return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + name;
}

// Why a parameter record is refused by its loader, checked in the loader's
// order.
std::string ParameterRefusal(const RecordBuffer& buf, int64_t offset) {
  // The order also protects the reads: each range is proved to lie in the buffer before a word is
  // taken from it. The first test that fails supplies the whole answer.
  if (!buf.Has(offset, rec::kCommonHeaderSize)) return "its header " + OutsideText(buf, offset);
  rec::Header h;
  if (!rec::ReadHeader(buf, offset, h)) return "records are nested too deeply";
  if (h.magic != rec::kMagic) return "it is not a Kestrava record";
  // Written as a negated >= so that a version that is not a number is refused too; a plain < would
  // be false for it and let it through.
  if (!(h.version >= rec::kVersion))
    return "its format version " + NumberText(h.version) + " is below 3.0";
  if (h.type != rec::kParameter)
    return "it is " + WithArticle(TypeName(h.type)) + " record (type " + std::to_string(h.type) +
           "), not a parameter (type 5)";
  // The common header checked above is 44 bytes, and the value's offset and size are read under
  // this longer bound.
  if (!buf.Has(offset, CISParameter::kHeaderSize))
    return "its header (68 bytes) " + OutsideText(buf, offset);
  const int32_t dataOffset = buf.I32(offset + CISParameter::kDataOffsetAt);
  const int32_t dataSize = buf.I32(offset + CISParameter::kDataSizeAt);
  if (dataSize <= 0) return "it has no value (value size " + std::to_string(dataSize) + ")";
  if (!buf.Has(dataOffset, dataSize))
    return "its value (" + std::to_string(dataSize) + " bytes at offset " +
           std::to_string(dataOffset) + ") " + OutsideText(buf, dataOffset);
  // The two numbers are compared as stored: with a header size of 68, a value offset of 60 is
  // refused and 68 passes.
  if (dataOffset < h.headerSize)
    return "its value offset " + std::to_string(dataOffset) + " is below its header size (" +
           std::to_string(h.headerSize) + ")";
  // A name size of zero or less means there is no name, so the name offset is not looked at.
  if (h.nameSize > 0 && !buf.ReadTerminatedString(h.nameOffset))
    return "its name has no terminating zero inside the package";
  // Reached when the loader refused the record although it passes each test above.
  return "its value could not be stored";
}

}  // namespace

std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

std::string NumberText(double v) { return Shortest(v); }
// Without this overload a float would widen to double and show digits it never stored: 0.1f would
// print as 0.10000000149011612 instead of 0.1.
std::string NumberText(float v) { return Shortest(v); }

// Returns the end of a sentence whose subject the caller supplies. Call it after a range check has
// failed: the range is not tested here, and an offset that is not negative is reported as running
// past the end.
std::string OutsideText(const RecordBuffer& buf, int64_t offset) {
  if (offset < 0) return "has a negative offset (" + std::to_string(offset) + ")";
  return "reaches past the end of the package (" + std::to_string(buf.size()) + " bytes)";
}

// Only adds to the report; the caller decides whether to go on. The offset is put in front, as in
// "offset 120: ...".
void Walker::Problem(int64_t offset, const std::string& what) {
  report_.problems.push_back("offset " + std::to_string(offset) + ": " + what);
}

// The stored size says whether there is a text at all; its length comes from the terminating zero.
// A text that can't be read yields an empty string and a problem, so the caller can add the field
// either way.
std::string Walker::String(const RecordBuffer& buf, int64_t offset, int32_t size,
                           const std::string& field) {
  if (size <= 0) return {};
  auto s = buf.ReadTerminatedString(offset);
  if (!s) {
    // Two bytes are one UTF-16 unit. If not even one fits, the offset is at fault; otherwise the
    // text starts inside the package and runs off its end.
    if (offset < 0 || !buf.Has(offset, 2)) {
      Problem(offset, "text \"" + field + "\" " + OutsideText(buf, offset));
    } else {
      Problem(offset, "text \"" + field + "\" has no terminating zero inside the package");
    }
    return {};
  }
  return Utf8(*s);
}

// Fields are added once the header has passed its checks, so Picture, ListBlock and PackageRoot
// take an empty field list to mean a refused header that is already reported.
Node Walker::Record(const RecordBuffer& buf, int64_t offset, const std::string& role) {
  Node node;
  node.offset = offset;
  node.label = role;
  rec::Header h;
  if (!buf.Has(offset, rec::kCommonHeaderSize)) {
    Problem(offset, "record header (44 bytes) " + OutsideText(buf, offset));
    return node;
  }
  // This refusal ends the recursion when records point back at one another, which is why children
  // must be read through a Nested() buffer.
  if (!rec::ReadHeader(buf, offset, h)) {
    Problem(offset, "records nested too deeply or too many records (a cycle?)");
    return node;
  }
  if (h.magic != rec::kMagic) {
    Problem(offset, "not a Kestrava record (it starts with " + Hex(h.magic) + ")");
    return node;
  }
  if (!(h.version >= rec::kVersion)) {
    Problem(offset, "format version " + NumberText(h.version) + " is below 3.0");
    return node;
  }
  // A role from the caller wins over the type name, but ClassFields may still replace either with
  // the name of the class it recognises.
  if (node.label.empty()) node.label = TypeName(h.type);
  node.Add("type", int64_t{h.type});
  node.Add("kind", int64_t{h.kind});
  node.Add("header size", int64_t{h.headerSize});
  node.Add("total size", int64_t{h.totalSize});
  // A wrong total size is reported without stopping, because the reads below do not rely on it.
  // Testing for a negative size first keeps it out of Has().
  if (h.totalSize < 0)
    Problem(offset, "total size " + std::to_string(h.totalSize) + " is negative");
  else if (!buf.Has(offset, h.totalSize))
    Problem(offset, "total size " + std::to_string(h.totalSize) + " " + OutsideText(buf, offset));
  if (h.type != rec::kDataSource) {
    node.Add("id", int64_t{h.id});
    if (h.nameSize > 0) node.Add("name", String(buf, h.nameOffset, h.nameSize, "name"));
    Parameters(buf, h, node);
  }
  // Must come before the IsListType test, which is also true for a parameter list.
  if (h.type == rec::kParameterList) {
    ParameterItems(buf, offset, node);
  } else if (IsListType(h.type)) {
    ListBlock(buf, offset, h.type, node);
  }
  // Runs last because it may rename the node, and its children belong after the parameters and the
  // list entries.
  ClassFields(buf, offset, h, node);
  return node;
}

// Shows the parameter list attached to a record as a child node named "parameters". A record whose
// parameter size is zero or less has none, which is not a problem.
void Walker::Parameters(const RecordBuffer& buf, const rec::Header& h, Node& node) {
  if (h.paramSize <= 0) return;
  const RecordBuffer nested = buf.Nested();
  rec::Header lh;
  if (!rec::ReadCurrentHeader(nested, h.paramOffset, lh, rec::kParameterList)) {
    Problem(h.paramOffset,
            "the parameter list is missing, cut short or not a parameter list "
            "(type 6)");
    return;
  }
  Node list;
  list.offset = h.paramOffset;
  list.label = "parameters";
  ParameterItems(nested, h.paramOffset, list);
  node.children.push_back(std::move(list));
}

// Serves both a list attached to a record and a parameter list met as a record of its own.
// DirectoryFits is asked about all the entries at once, so the loop can read them without further
// range checks.
void Walker::ParameterItems(const RecordBuffer& nested, int64_t listOffset, Node& list) {
  const int32_t count = nested.I32(listOffset + rec::kChildCountAt);
  const int32_t dir = nested.I32(listOffset + rec::kDirectoryOffsetAt);
  list.Add("count", int64_t{count});
  if (count < 0 || !rec::DirectoryFits(nested, dir, count)) {
    Problem(dir, "parameter directory of " + std::to_string(count) + " entries " +
                     (count < 0 ? std::string("has a negative count") : OutsideText(nested, dir)));
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(nested, dir, count, i);
    if (e.type != rec::kParameter) continue;
    CISParameter p;
    // The real parameter class does the loading, so the view accepts what that class accepts.
    // ParameterRefusal runs afterwards, just to put a failure into words.
    if (!p.Load(nested.Nested(), e.offset, nullptr)) {
      Problem(e.offset, "parameter " + std::to_string(i) +
                            " is refused: " + ParameterRefusal(nested.Nested(), e.offset));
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
      // Other kinds, and a string parameter with no text, appear as two hex digits a byte, so 0x01
      // 0xFF reads "01ff". Output stops after 32 bytes; a longer value is cut without a mark.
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

// The directory is read from this record's own buffer, while the children get one Nested() buffer
// and so sit at the same depth. A directory that does not fit ends the block before an entry is
// read.
void Walker::ListBlock(const RecordBuffer& buf, int64_t offset, int32_t type, Node& node) {
  const int32_t count = buf.I32(offset + rec::kChildCountAt);
  const int32_t dir = buf.I32(offset + rec::kDirectoryOffsetAt);
  node.Add("child count", int64_t{count});
  if (count < 0 || !rec::DirectoryFits(buf, dir, count)) {
    Problem(offset, "child directory of " + std::to_string(count) + " entries at " +
                        std::to_string(dir) + " " +
                        (count < 0 ? std::string("has a negative count") : OutsideText(buf, dir)));
    return;
  }
  const RecordBuffer nested = buf.Nested();
  for (int32_t i = 0; i < count; ++i) {
    const rec::DirectoryEntry e = rec::ReadDirectoryEntry(buf, dir, count, i);
    // A child that saved nothing leaves its entry all zero.
    if (e.type == 0 && e.kind == 0 && e.offset == 0 && e.size == 0) continue;
    // The directory marks a scene by class code 14, whereas the scene's own header has type 0.
    // That is why the entry is tested here and the record again once it has been read.
    if (type == rec::kSceneList && e.type != CIScene::kClassCode) {
      // The scene list loads only entries marked as scenes.
      Node skipped;
      skipped.offset = e.offset;
      skipped.label = "entry of type " + std::to_string(e.type) + " (skipped)";
      node.children.push_back(std::move(skipped));
      Problem(dir, "scene-list entry " + std::to_string(i) + " has type " + std::to_string(e.type) +
                       ", not 14 (a scene); the list skips it");
      continue;
    }
    Node child = Record(nested, e.offset, "");
    // Scene() sets the label "scene" when the record's type and header size fit. A child without
    // fields was already reported by Record, so it does not get a second problem here.
    if (type == rec::kSceneList && child.label != "scene" && child.fields.size() > 0)
      Problem(e.offset, "scene-list entry " + std::to_string(i) +
                            " is not a scene record; the list skips it");
    node.children.push_back(std::move(child));
  }
}

// A text is stored as two neighbouring words, size at sizeAt and offset at sizeAt + 4. The caller
// must have checked that both lie in the buffer.
void Walker::Description(const RecordBuffer& buf, int64_t offset, int32_t sizeAt, Node& node) {
  const int32_t size = buf.I32(offset + sizeAt);
  if (size > 0)
    node.Add("description", String(buf, buf.I32(offset + sizeAt + 4), size, "description"));
}

// A negative sizeAt means that the size is not consulted and the record is read regardless;
// otherwise a stored size of zero or less means there is no child.
void Walker::Child(const RecordBuffer& buf, int64_t offset, int32_t offsetAt, int32_t sizeAt,
                   const std::string& role, Node& node) {
  if (sizeAt >= 0 && buf.I32(offset + sizeAt) <= 0) return;
  node.children.push_back(Record(buf.Nested(), buf.I32(offset + offsetAt), role));
}

// Expects the full root header to be in the buffer, which ClassFields has checked. A refusal is
// recorded and the walk continues, so one run can list faults in the class codes, the tour and the
// skin together.
void Walker::PackageRoot(const RecordBuffer& buf, int64_t offset, Node& node) {
  using Root = CISkinnableMedia;
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  const auto refuse = [&](int64_t at, const std::string& what) {
    Problem(at, what + "; the player refuses the package");
  };
  node.label = "package root";
  Description(buf, offset, Root::kDescriptionSizeAt, node);
  node.Add("tour class code", int64_t{word(Root::kTourClassCodeAt)});
  if (word(Root::kTourClassCodeAt) != CIVirtualTour::kClassCode)
    refuse(offset + Root::kTourClassCodeAt,
           "the tour's class code is " + std::to_string(word(Root::kTourClassCodeAt)) + ", not 16");
  if (word(Root::kTourTypeAt) != CIVirtualTour::kMediaType ||
      word(Root::kTourKindAt) != CIVirtualTour::kMediaKind)
    refuse(offset + Root::kTourTypeAt,
           "the tour's type and kind are " + std::to_string(word(Root::kTourTypeAt)) + " and " +
               std::to_string(word(Root::kTourKindAt)) + ", not 1 and 13");
  // The loader reads the tour and the skin at their offsets whatever their
  // sizes say.
  const RecordBuffer nested = buf.Nested();
  const int32_t tourAt = word(Root::kTourOffsetAt);
  // Following a tour offset that points back at the root would describe the root again and again
  // until the nesting limit, so it is caught before the call.
  if (tourAt == offset) {
    refuse(offset + Root::kTourOffsetAt, "the package names itself as its tour");
  } else {
    Node tour = Record(nested, tourAt, "tour");
    // ClassFields changes the label to "virtual tour" once type, header size and class code match;
    // if any of them differs, the label is still not that.
    if (tour.label != "virtual tour") refuse(tourAt, "the package's tour record is not a tour");
    node.children.push_back(std::move(tour));
  }
  // The skin is a current skin record or a legacy skin root.
  const int32_t skinAt = word(Root::kSkinOffsetAt);
  if (skinAt == offset) {
    refuse(offset + Root::kSkinOffsetAt, "the package names itself as its skin");
    return;
  }
  Node skin;
  if (!DescribeLegacySkin(*this, nested, skinAt, skin)) {
    // With fewer than four bytes at the offset this test is false and Record below reports the bad
    // offset. The branch is for data that is there but lacks the record mark.
    if (nested.Has(skinAt, 4) && nested.U32(skinAt) != rec::kMagic) {
      skin.offset = skinAt;
      skin.label = "skin (unreadable)";
      refuse(skinAt,
             "the skin record is neither a skin nor a legacy skin (legacy type 31 naming "
             "a legacy background, type 27)");
      node.children.push_back(std::move(skin));
      return;
    }
    skin = Record(nested, skinAt, "skin");
    // The role is passed in as the label, so another label means that a class view recognised
    // something else, as Scene() does. No fields means the header was refused.
    if (skin.label != "skin" || skin.fields.empty())
      refuse(skinAt, "the package's skin record is not a skin" +
                         (skin.label != "skin" ? " (" + skin.label + ")" : std::string()));
  }
  node.children.push_back(std::move(skin));
}

void Walker::Scene(const RecordBuffer& buf, int64_t offset, const rec::Header& h, Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  node.label = "scene";
  node.Add("picture", std::string(h.kind == CIScene::kKindRectangular ? "rectangular"
                                  : h.kind == CIScene::kKindCircular  ? "circular"
                                                                      : "unknown kind"));
  Description(buf, offset, CIScene::kDescriptionAt, node);
  // Only the low byte is the flag: a stored 0x00000101 shows as 1.
  node.Add("user flag", int64_t{word(CIScene::kUserFlagAt) & 0xFF});
  // Names follow the order of nine consecutive 4-byte words, so "inner radius", index 7, is read
  // at kGeometryAt + 28. Adding or moving a name shifts what the later ones show.
  static const char* const kGeometry[] = {
      "image width",          "image height",    "bit depth",       "horizontal orientation",
      "vertical orientation", "circle centre x", "circle centre y", "inner radius",
      "outer radius"};
  for (int i = 0; i < 9; ++i) node.Add(kGeometry[i], int64_t{word(CIScene::kGeometryAt + 4 * i)});
  // Read the same way from kAnglesAt: "tilt min", index 5, is the word at +20. The words are shown
  // as stored integers, without conversion.
  static const char* const kView[] = {"initial pan", "initial tilt", "initial fov",
                                      "pan min",     "pan max",      "tilt min",
                                      "tilt max",    "fov min",      "fov max"};
  for (int i = 0; i < 9; ++i) node.Add(kView[i], int64_t{word(CIScene::kAnglesAt + 4 * i)});
  node.Add("view flag", int64_t{word(CIScene::kViewFlagAt)});
  node.Add("drag speed (stored)", int64_t{word(CIScene::kDragSpeedAt)});
  node.Add("button speed (stored)", int64_t{word(CIScene::kButtonSpeedAt)});
  node.Add("view mode", int64_t{word(CIScene::kViewModeAt)});
  node.Add("damping", int64_t{word(CIScene::kDampingAt)});
  // The loader reads the data source and the lens at their offsets whatever
  // their size words say.
  Child(buf, offset, CIScene::kDataSourceAt, -1, "data source", node);
  // These references store the offset first and the size after it, the reverse of the texts that
  // Description reads.
  ClassView(buf, word(CIScene::kLensAt), word(CIScene::kLensAt + 4), "lens", node);
  ClassView(buf, word(CIScene::kFrameImageAt), word(CIScene::kFrameImageAt + 4), "frame image",
            node);
}

// Each text is a size word followed by an offset word; one with size zero or less gets no field at
// all.
void Walker::DataSource(const RecordBuffer& buf, int64_t offset, Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  node.Add("source kind", int64_t{word(CIDataSource::kKindAt)});
  static const struct {
    int32_t at;
    const char* name;
  } kTexts[] = {{CIDataSource::kLocationAt, "location"},
                {CIDataSource::kString2At, "string 2"},
                {CIDataSource::kString3At, "string 3"},
                {CIDataSource::kString4At, "string 4"}};
  for (const auto& t : kTexts) {
    const int32_t size = word(t.at);
    if (size > 0)
      node.Add(t.name, String(buf, word(t.at + 4), size, std::string("data source ") + t.name));
  }
  node.Add("value 1", int64_t{word(CIDataSource::kValue1At)});
  node.Add("value 2", int64_t{word(CIDataSource::kValue2At)});
  node.Add("block size", int64_t{word(CIDataSource::kBlockSizeAt)});
}

// Picks the view for the record's class. Type alone does not decide it for media records, so the
// class code or header size is tested as well, and these tests come before the general component
// test. A type without a view keeps just its common fields.
void Walker::ClassFields(const RecordBuffer& buf, int64_t offset, const rec::Header& h,
                         Node& node) {
  const auto word = [&](int32_t at) { return buf.I32(offset + at); };
  // Once the claimed header is known to lie in the buffer, a headerSize at least as large as a
  // class's header proves that class's words readable. A negative size is tested as 0 and then
  // fails those comparisons.
  if (!buf.Has(offset, h.headerSize > 0 ? h.headerSize : 0)) {
    Problem(offset,
            "header of " + std::to_string(h.headerSize) + " bytes " + OutsideText(buf, offset));
    return;
  }
  // The size comparison must stand before word(), since a shorter header need not reach the class
  // code.
  if (h.type == CISkinnableMedia::kMediaType && h.headerSize >= CISkinnableMedia::kHeaderSize &&
      word(kClassCodeAt) == CISkinnableMedia::kClassCode) {
    PackageRoot(buf, offset, node);
    return;
  }
  if (h.type == CIVirtualTour::kMediaType && h.headerSize >= CIVirtualTour::kHeaderSize &&
      word(CIVirtualTour::kClassCodeAt) == CIVirtualTour::kClassCode) {
    node.label = "virtual tour";
    Description(buf, offset, CIVirtualTour::kDescriptionAt, node);
    // The loader reads the scene list at its offset whatever its size says.
    Child(buf, offset, CIVirtualTour::kSceneListAt, -1, "scene list", node);
    return;
  }
  if (h.type == rec::kSceneList && h.headerSize >= CISceneList::kHeaderSize) {
    Description(buf, offset, CISceneList::kDescriptionAt, node);
    return;
  }
  if (h.type == kSceneType && h.headerSize >= CIScene::kHeaderSize) {
    Scene(buf, offset, h, node);
    return;
  }
  if (IsComponentRecord(buf, offset, h)) {
    DescribeComponent(*this, buf, offset, h, node);
    return;
  }
  switch (h.type) {
    case rec::kState:
      DescribeState(*this, buf, offset, node);
      return;
    case rec::kImage:
      DescribeImage(*this, buf, offset, node);
      return;
    case rec::kIcon:
      DescribeIcon(*this, buf, offset, node);
      return;
    case rec::kIconList:
      DescribeIconList(*this, buf, offset, node);
      return;
    default:
      break;
  }
  // Here the class's header size is tested against the buffer directly, not through the headerSize
  // word.
  if (h.type == rec::kDataSource && buf.Has(offset, CIDataSource::kHeaderSize))
    DataSource(buf, offset, node);
}

// Describes a record that is expected to be an image. With the record mark it goes through Record,
// which reaches DescribeImage by type; without the mark DescribeImage gets the bytes directly.
Node Walker::Picture(const RecordBuffer& buf, int64_t offset, const std::string& role) {
  if (buf.Has(offset, rec::kCommonHeaderSize) && buf.U32(offset + rec::kMagicAt) == rec::kMagic) {
    Node node = Record(buf, offset, role);
    const int32_t type = buf.I32(offset + rec::kTypeAt);
    // The type is compared when Record accepted the header; a refused one has its problem already.
    if (!node.fields.empty() && type != rec::kImage)
      Problem(offset, "the " + role + " is " + WithArticle(TypeName(type)) + " record (type " +
                          std::to_string(type) + "), not an image (type 2); it would be refused");
    return node;
  }
  // No record mark: the image loaders read a legacy image record here.
  Node node;
  node.offset = offset;
  node.label = role;
  DescribeImage(*this, buf, offset, node);
  return node;
}

namespace {

// Declared early for FormatJsonError, which stands before the definition. Unnamed namespaces in
// one source file are the same namespace, so both name one function.
std::string JsonEscape(const std::string& s);

// Whether the bytes at offset are an image record by their kind: a current
// record of the image type, or, without the record mark, a legacy record of
// the legacy image type.
bool ImageRecordAt(const RecordBuffer& buf, int64_t offset) {
  // A quiet probe: a wrong guess returns false and adds no problem. The 44 bytes are required for
  // either layout before a word is read.
  if (!buf.Has(offset, rec::kCommonHeaderSize)) return false;
  if (buf.U32(offset + rec::kMagicAt) == rec::kMagic)
    return buf.I32(offset + rec::kTypeAt) == rec::kImage;
  return buf.I32(offset + LegacyImageRecord::kTypeAt) == LegacyImageRecord::kLegacyType;
}

}  // namespace

void Walker::ClassView(const RecordBuffer& buf, int32_t offset, int32_t size,
                       const std::string& role, Node& parent) {
  // The lens and the frame image are read whatever their size words say. A
  // scene saved without a frame image stores size 0 and the place where it
  // would have started (the next record or the end): a frame image of size 0
  // is shown when an image record lies there, which the scene then loads.
  const bool isLens = role == "lens";
  if (size <= 0 && !isLens && !ImageRecordAt(buf.Nested(), offset)) return;
  // A stated size that overruns the package gets a node showing the size alone, and the record is
  // not read. A lens of size zero or less passes this test and is described below.
  if (size > 0 && !buf.Has(offset, size)) {
    Node node;
    node.offset = offset;
    node.label = role;
    node.Add("size", int64_t{size});
    Problem(offset,
            role + " record of " + std::to_string(size) + " bytes " + OutsideText(buf, offset));
    parent.children.push_back(std::move(node));
  } else if (isLens) {
    Node node;
    node.offset = offset;
    node.label = role;
    node.Add("size", int64_t{size});
    // A lens record has no common header, so it goes straight to its own view and not through
    // Record.
    DescribeLens(*this, buf.Nested(), offset, node);
    parent.children.push_back(std::move(node));
  } else {
    Node node = Picture(buf.Nested(), offset, role);
    parent.children.push_back(std::move(node));
  }
}

// The layouts without the record mark are tried first, and what none of them claims goes to
// Record, whose header checks then explain what is wrong. The walker writes its problems into the
// same report that is returned, so each exit has only the root to set.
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
  // A standalone lens file or curve file (size-first, no magic either).
  if (StartsAsLensOrCurveFile(data, size)) {
    Node file;
    // StartsAsLensOrCurveFile has proved that this word is readable and holds one of two types, so
    // whatever is not a lens is a curve.
    if (buffer.I32(CLens::kTypeAt) == CLens::kRecordType) {
      DescribeLensFile(walker, buffer, 0, file);
    } else {
      file.label = "curve file";
      DescribeSpline(walker, buffer, 0, file);
    }
    report.root = std::move(file);
    return report;
  }
  report.root = walker.Record(buffer, 0, "");
  return report;
}

// Input shorter than eight bytes returns false before the type word is read. A buffer with the
// record mark is turned away whatever its type word holds.
bool StartsAsLensOrCurveFile(const uint8_t* data, size_t size) {
  const RecordBuffer buffer(data, size);
  if (!buffer.Has(0, 8) || buffer.U32(0) == rec::kMagic) return false;
  const int32_t type = buffer.I32(CLens::kTypeAt);
  return type == CLens::kRecordType || type == CSpline::kRecordType;
}

std::string FormatJsonError(const std::string& message) {
  return "{\"error\": " + JsonEscape(message) + "}\n";
}

namespace {

std::string JsonEscape(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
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

// JSON has no notation for infinity or not-a-number, so these become null there, while the text
// form prints them. The last std::get throws for any other alternative, so a type added to Value
// needs its own branch above it.
std::string ValueText(const Value& v, bool json) {
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto* d = std::get_if<double>(&v))
    return json && !std::isfinite(*d) ? "null" : NumberText(*d);
  if (auto* f = std::get_if<float>(&v)) return json && !std::isfinite(*f) ? "null" : NumberText(*f);
  const auto& s = std::get<std::string>(v);
  return json ? JsonEscape(s) : "\"" + s + "\"";
}

// A node is indented two spaces per level and its fields four more: at depth 2 the node starts
// after 4 spaces, its fields after 8 and its children after 6.
void Tree(const Node& n, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + "@" + std::to_string(n.offset) + " " +
         n.label + "\n";
  for (const auto& [name, v] : n.fields)
    out += std::string(static_cast<size_t>(depth) * 2 + 4, ' ') + name + ": " +
           ValueText(v, false) + "\n";
  for (const auto& c : n.children) Tree(c, depth + 1, out);
}

// Separators are written before an item, never after it, because JSON allows no trailing comma. A
// node without children closes its array on the same line.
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

// Problems follow the whole tree in the order the walk met them, one to a line.
std::string FormatTree(const Report& report) {
  std::string out;
  Tree(report.root, 0, out);
  for (const auto& p : report.problems) out += "problem: " + p + "\n";
  return out;
}

// The root starts at depth 1 to sit inside the outer object. The "problems" array is written even
// when it is empty, so a reader can count on the key.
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
