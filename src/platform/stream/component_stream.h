// The platform's binary component stream ("TPF0" inside a resource header): a value tree that
// keeps every value type, a bounded reader and a writer. Strings are held as UTF-8; the
// one-byte string forms are Windows-1252 on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace stream {

class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class VType : uint8_t {
  Null = 0x00,
  List = 0x01,
  Int8 = 0x02,
  Int16 = 0x03,
  Int32 = 0x04,
  Extended = 0x05,
  String = 0x06,
  Ident = 0x07,
  False = 0x08,
  True = 0x09,
  Binary = 0x0A,
  Set = 0x0B,
  LString = 0x0C,
  Nil = 0x0D,
  Collection = 0x0E,
  Single = 0x0F,
  Currency = 0x10,
  Date = 0x11,
  WString = 0x12,
  Int64 = 0x13,
  Utf8String = 0x14,
  Double = 0x15,
};

struct Property;

// Its members are defined once Property is complete: a vector of an incomplete type may not
// be destroyed or copied where it is declared.
struct CollectionItem {
  std::optional<int64_t> order;
  std::vector<Property> props;

  CollectionItem();
  CollectionItem(std::optional<int64_t> order, std::vector<Property> props);
  CollectionItem(const CollectionItem&);
  CollectionItem(CollectionItem&&) noexcept;
  CollectionItem& operator=(const CollectionItem&);
  CollectionItem& operator=(CollectionItem&&) noexcept;
  ~CollectionItem();
};

struct Value {
  VType type = VType::Null;
  int64_t i = 0;               // integers; currency as value x 10000
  double f = 0;                // extended, single, date, double
  std::string s;               // strings (UTF-8) and identifiers
  std::vector<uint8_t> bytes;  // binary payload; the raw ten bytes of an extended once read
  std::vector<Value> list;
  std::vector<std::string> set;
  std::vector<CollectionItem> items;

  // The writer's own choices: the smallest integer form, the string form by length.
  static Value integer(int64_t v);
  static Value of(VType t);
  static Value boolean(bool b);
  static Value string(std::string utf8);
  static Value ident(std::string name);
  static Value binary(std::vector<uint8_t> data);
  static Value extended(double v);
  static Value nil();

  bool is_int() const {
    return type == VType::Int8 || type == VType::Int16 || type == VType::Int32 ||
           type == VType::Int64;
  }
  bool is_string() const {
    return type == VType::String || type == VType::LString || type == VType::WString ||
           type == VType::Utf8String;
  }
  bool is_bool() const { return type == VType::True || type == VType::False; }
  bool is_float() const {
    return type == VType::Extended || type == VType::Double || type == VType::Single ||
           type == VType::Date || type == VType::Currency;
  }
};

// Semantic equality: integer forms compare by value, string forms by text, identifiers
// without regard to case.
bool operator==(const Value& a, const Value& b);

struct Property {
  std::string name;
  Value value;
};

inline CollectionItem::CollectionItem() = default;
inline CollectionItem::CollectionItem(std::optional<int64_t> o, std::vector<Property> p)
    : order(o), props(std::move(p)) {}
inline CollectionItem::CollectionItem(const CollectionItem&) = default;
inline CollectionItem::CollectionItem(CollectionItem&&) noexcept = default;
inline CollectionItem& CollectionItem::operator=(const CollectionItem&) = default;
inline CollectionItem& CollectionItem::operator=(CollectionItem&&) noexcept = default;
inline CollectionItem::~CollectionItem() = default;

// Defined once Property is complete: a Value's destructor reaches it through its items.
inline Value Value::of(VType t) {
  Value v;
  v.type = t;
  return v;
}
inline Value Value::boolean(bool b) {
  return of(b ? VType::True : VType::False);
}
inline Value Value::nil() {
  return of(VType::Nil);
}

struct Component {
  uint8_t flags = 0;  // ffInherited 1, ffChildPos 2, ffInline 4
  std::optional<int64_t> child_pos;
  std::string class_name;
  std::string name;
  std::vector<Property> props;
  std::vector<Component> children;

  const Value* find(const std::string& prop) const;
};

constexpr int kMaxDepth = 64;
// The decoded tree (its lists at their capacity in memory, plus text and bytes) is bounded by
// this many bytes per stream byte plus the floor, and never passes the ceiling whatever the
// stream's size: real layouts decode to a few tens of MB, and a packed file can unpack to far
// more than it holds.
constexpr std::size_t kDecodedPerStreamByte = 32;
constexpr std::size_t kDecodedFloor = 1u << 20;
constexpr std::size_t kDecodedCeiling = 128u << 20;

// Elements are values, properties, components, set entries and collection items.
struct ReadLimits {
  std::size_t max_elements = SIZE_MAX;
};
// For a stream unpacked from a file of this many bytes: a real layout packs to well under a
// byte per element, while a forged one packs millions of one-byte elements into a few KB.
constexpr std::size_t kElementsPerFileByte = 16;
constexpr std::size_t kElementFloor = 100000;
ReadLimits limits_for_file(uint64_t file_size);

// Reads a TPF0 stream (no resource header).
Component read_stream(const uint8_t* data, std::size_t size, const ReadLimits& limits = {});
// Reads a resource: the 16-bit or 32-bit header, then the stream.
Component read_resource(const uint8_t* data, std::size_t size, const ReadLimits& limits = {});
inline Component read_resource(const std::vector<uint8_t>& v) {
  return read_resource(v.data(), v.size());
}

std::vector<uint8_t> write_stream(const Component& root);
// The 16-bit resource header with the name upper-cased, then the stream.
std::vector<uint8_t> write_resource(const std::string& name, const Component& root);

// Text conversions of the one-byte string forms. The five bytes Windows-1252 leaves undefined
// map to the C1 code points, so every byte string survives a round trip.
std::string cp1252_to_utf8(const std::string& bytes);
std::string utf8_to_cp1252(const std::string& utf8);

// The x87 80-bit float.
double extended_to_double(const uint8_t b[10]);
void double_to_extended(double v, uint8_t out[10]);

}  // namespace stream
