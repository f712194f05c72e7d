/*
 * Turns a binary component stream, bare or wrapped in a resource header, into a tree of
 * components, properties and values, and writes such a tree back. Reading is recursive descent
 * over one cursor: a component reads its properties, then its children, and lists end at a zero
 * byte. Two running totals, decoded bytes and elements, cover the whole tree, and bad input throws
 * StreamError with the offset. Writing mirrors the same order but picks the form of integers and
 * strings from their current content. Text is kept as UTF-8 in memory and converted at the
 * stream's edge, except for identifiers and names, which pass through as raw bytes.
 */
#include "platform/stream/component_stream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/file_util.h"
#include "platform/snapshot.h"

namespace stream {

namespace {

// Code points of 0x80-0x9F in Windows-1252; 0 marks the undefined bytes.
constexpr uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Appends one code point in the shortest UTF-8 form: U+20AC becomes E2 82 AC. Surrogate values are
// not singled out and take the three-byte form, which lets an unpaired UTF-16 unit survive a trip
// through UTF-8 and back.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes UTF-8 leniently: a broken sequence yields U+FFFD for its first byte.
std::vector<uint32_t> utf8_code_points(const std::string& s) {
  std::vector<uint32_t> cps;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<uint8_t>(s[i]);
    // n is the number of continuation bytes the lead byte announces, or -1 for a byte that cannot
    // start a sequence. For E2 82 AC, E2 >> 4 is 14, so n is 2.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1Fu) : n == 2 ? (c & 0x0Fu) : (c & 0x07u);
    // The last continuation byte must lie inside the string, so the loop below can index s[i + k]
    // without a check of its own.
    bool ok = n >= 0 && i + static_cast<std::size_t>(n) < s.size();
    for (int k = 1; ok && k <= n; ++k) {
      auto d = static_cast<uint8_t>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (d & 0x3Fu);
    }
    if (ok) {
      cps.push_back(cp);
      i += static_cast<std::size_t>(n) + 1;
    } else {
      cps.push_back(0xFFFD);
      // Only the lead byte is skipped, so a valid character right after a broken sequence is still
      // decoded.
      ++i;
    }
  }
  return cps;
}

std::string utf16_to_utf8(const std::vector<uint16_t>& u) {
  std::string out;
  for (std::size_t i = 0; i < u.size(); ++i) {
    uint32_t c = u[i];
    // Only a high unit followed directly by a low one is joined; any other surrogate goes through
    // as it stands. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    put_utf8(out, c);
  }
  return out;
}

std::vector<uint16_t> utf8_to_utf16(const std::string& s) {
  std::vector<uint16_t> out;
  for (uint32_t cp : utf8_code_points(s)) {
    if (cp >= 0x10000) {
      // The reverse of the joining in utf16_to_utf8: U+1F600 less 0x10000 is 0xF600, whose upper
      // bits 0x3D and lower ten bits 0x200 give D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
  return out;
}

// Compares byte by byte under the C locale's tolower. The casts to unsigned char are required,
// since tolower is undefined for negative values other than EOF.
bool iequal(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Cursor over a borrowed byte range, which must outlive the Reader. Multi-byte numbers are
// little-endian and assembled from bytes, so neither alignment nor the host's byte order matters.
class Reader {
 public:
  Reader(const uint8_t* p, std::size_t n, const ReadLimits& limits = {})
      : p_(p),
        n_(n),
        budget_(std::min(kDecodedPerStreamByte * n + kDecodedFloor, kDecodedCeiling)),
        max_elements_(limits.max_elements) {}

  [[noreturn]] void fail(const std::string& why) const {
    throw StreamError("Invalid component stream: " + why + " at offset " + std::to_string(pos_));
  }
  void need(std::size_t k) const {
    // Written as a subtraction because pos_ never exceeds n_, whereas pos_ + k could wrap for a
    // huge length taken from the stream.
    if (k > n_ - pos_) fail("unexpected end");
  }
  uint8_t u8() {
    need(1);
    return p_[pos_++];
  }
  uint8_t peek() const {
    need(1);
    return p_[pos_];
  }
  uint16_t u16() {
    need(2);
    uint16_t v = static_cast<uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    // The low half is read in a statement of its own because the operands of | have no fixed
    // evaluation order, and each read moves the cursor. u64 does the same.
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  uint64_t u64() {
    uint64_t lo = u32();
    return lo | (static_cast<uint64_t>(u32()) << 32);
  }
  std::string raw(std::size_t k) {
    // The length is checked before the string is allocated, so a false 4 GB length fails here
    // without reserving memory.
    need(k);
    std::string s(reinterpret_cast<const char*>(p_ + pos_), k);
    pos_ += k;
    return s;
  }
  std::string shortstr() { return raw(u8()); }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) {
    // p == n_ is allowed: the cursor may stand at the end, and the next read then fails in need.
    if (p > n_) fail("header points past the end");
    pos_ = p;
  }
  std::size_t size() const { return n_; }

  // One-byte elements become values of over a hundred bytes; the tree may not outgrow its
  // stream by more than the budget.
  void charge(std::size_t bytes) {
    // decoded_ never exceeds budget_, so the subtraction cannot wrap, while adding first could.
    // Callers that grow a list charge before they allocate.
    if (bytes > budget_ - decoded_) fail("content decodes " + larger_than(budget_));
    decoded_ += bytes;
  }
  void count_element() {
    if (++elements_ > max_elements_)
      fail("content decodes to more than " + std::to_string(max_elements_) +
           " elements for a file of its size");
  }
  // Room for one more element, the list growing by half at a time. The old storage is
  // charged until the move into the new one is done, so the budget holds at the peak too.
  template <class T>
  void make_room(std::vector<T>& v) {
    if (v.size() < v.capacity()) return;
    // Capacities run 0, 4, 6, 9, 13. Going from 4 to 6 charges six elements while the old four
    // still count, then gives the four back.
    const std::size_t had = v.capacity(), next = had < 4 ? 4 : had + had / 2;
    charge(next * sizeof(T));
    decoded_ -= had * sizeof(T);
    v.reserve(next);
  }

  // Reads a type byte and its payload. Nested lists and collections pass depth + 1, so the check
  // bounds the native stack that the recursion uses.
  Value value(int depth) {
    if (depth > kMaxDepth) fail("nesting too deep");
    count_element();
    Value v;
    uint8_t code = u8();
    // Checked before the cast so that the switch only sees codes within the known range.
    if (code > 0x15) fail("unknown value type " + std::to_string(code));
    v.type = static_cast<VType>(code);
    switch (v.type) {
      case VType::Null:
      case VType::False:
      case VType::True:
      case VType::Nil:
        break;
      case VType::List:
        // A zero byte ends the list, so it is peeked at rather than consumed; otherwise the type
        // byte of the next element would be lost.
        while (peek() != 0) {
          make_room(v.list);
          v.list.push_back(value(depth + 1));
        }
        ++pos_;
        break;
      case VType::Int8:
        // The signed cast extends the sign: byte 0xFF becomes -1, not 255. The 16- and 32-bit
        // cases rely on the same step.
        v.i = static_cast<int8_t>(u8());
        break;
      case VType::Int16:
        v.i = static_cast<int16_t>(u16());
        break;
      case VType::Int32:
        v.i = static_cast<int32_t>(u32());
        break;
      case VType::Int64:
        v.i = static_cast<int64_t>(u64());
        break;
      case VType::Extended: {
        need(10);
        charge(10);
        // The ten raw bytes are kept beside the double because a double has fewer mantissa bits;
        // the writer can then reproduce an unedited value exactly.
        v.bytes.assign(p_ + pos_, p_ + pos_ + 10);
        v.f = extended_to_double(p_ + pos_);
        pos_ += 10;
        break;
      }
      case VType::String:
        v.s = cp1252_to_utf8(shortstr());
        // Charged after conversion, since one byte of Windows-1252 can grow to three bytes of
        // UTF-8.
        charge(v.s.size());
        break;
      case VType::LString:
        v.s = cp1252_to_utf8(raw(u32()));
        charge(v.s.size());
        break;
      case VType::Utf8String:
        v.s = raw(u32());
        charge(v.s.size());
        break;
      case VType::WString: {
        uint32_t count = u32();
        // The count is in 16-bit units. Dividing the remaining bytes avoids the overflow that
        // count * 2 could have, and the check must precede the allocation of u.
        if (count > (n_ - pos_) / 2) fail("wide string past the end");
        std::vector<uint16_t> u(count);
        for (auto& c : u) c = u16();
        v.s = utf16_to_utf8(u);
        charge(v.s.size());
        break;
      }
      case VType::Ident:
        v.s = shortstr();
        charge(v.s.size());
        break;
      case VType::Binary: {
        uint32_t count = u32();
        need(count);
        charge(count);
        v.bytes.assign(p_ + pos_, p_ + pos_ + count);
        pos_ += count;
        break;
      }
      case VType::Set:
        for (;;) {
          std::string e = shortstr();
          // An empty name is the terminator: its zero length byte has already been consumed, so no
          // extra step past it is needed.
          if (e.empty()) break;
          count_element();
          make_room(v.set);
          charge(e.size());
          v.set.push_back(std::move(e));
        }
        break;
      case VType::Collection:
        while (peek() != 0) {
          count_element();
          make_room(v.items);
          CollectionItem item;
          uint8_t t = peek();
          // An item may start with an integer, recognised by its type code, before the 0x01 mark.
          // Without one, order stays unset and the writer leaves it out as well.
          if (t == 0x02 || t == 0x03 || t == 0x04) item.order = value(depth + 1).i;
          if (u8() != 0x01) fail("collection item without its list mark");
          item.props = properties(depth + 1);
          v.items.push_back(std::move(item));
        }
        ++pos_;
        break;
      case VType::Single: {
        uint32_t bits = u32();
        float fl;
        std::memcpy(&fl, &bits, 4);
        v.f = fl;
        break;
      }
      case VType::Currency:
        v.i = static_cast<int64_t>(u64());
        // The stored integer counts ten-thousandths, so 12345 gives 1.2345. The writer and the
        // comparison use v.i alone; a change to v.f by itself has no effect on them.
        v.f = static_cast<double>(v.i) / 10000.0;
        break;
      case VType::Date:
      case VType::Double: {
        uint64_t bits = u64();
        std::memcpy(&v.f, &bits, 8);
        break;
      }
    }
    return v;
  }

  // Reads name and value pairs up to a zero byte, which stands where the next name's length would
  // be; a property with an empty name therefore cannot occur in the result.
  std::vector<Property> properties(int depth) {
    std::vector<Property> props;
    while (peek() != 0) {
      make_room(props);
      Property p;
      p.name = shortstr();
      charge(p.name.size());
      p.value = value(depth);
      props.push_back(std::move(p));
    }
    ++pos_;
    return props;
  }

  Component component(int depth) {
    if (depth > kMaxDepth) fail("components nested too deep");
    count_element();
    Component c;
    // A high nibble of F marks an optional prefix whose low nibble holds the flags. F2 02 05 means
    // flags 2 and child position 5, with the class name following.
    if ((peek() & 0xF0) == 0xF0) {
      c.flags = u8() & 0x0F;
      if (c.flags & 2) {
        Value v = value(depth);
        if (!v.is_int()) fail("child position is not an integer");
        c.child_pos = v.i;
      }
    }
    c.class_name = shortstr();
    // A zero length here would look the same as the end of a child list, so a component has to
    // have a class name.
    if (c.class_name.empty()) fail("empty class name");
    c.name = shortstr();
    charge(c.class_name.size() + c.name.size());
    c.props = properties(depth);
    // Children follow the property list's terminator and have a terminator of their own, so a
    // component with neither properties nor children ends in two zero bytes.
    while (peek() != 0) {
      make_room(c.children);
      c.children.push_back(component(depth + 1));
    }
    ++pos_;
    return c;
  }

 private:
  const uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::size_t budget_;
  // Bytes charged so far; kept at or below budget_ by charge. It drops only when make_room
  // releases a list's old storage.
  std::size_t decoded_ = 0;
  std::size_t max_elements_;
  std::size_t elements_ = 0;
};

// Emits the layout that Reader parses. Any change to the order or the codes here has to be matched
// there.
class Writer : public SnapshotWriter {
 public:
  Writer() : SnapshotWriter(1024) {}

  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void raw(const std::string& s) { bytes(s.data(), s.size()); }
  void shortstr(const std::string& s) {
    // The length has to fit one byte, so anything past 255 bytes is cut off.
    std::string t = s.substr(0, 255);
    u8(static_cast<uint8_t>(t.size()));
    raw(t);
  }
  void integer(int64_t v) {
    Value iv = Value::integer(v);
    value(iv);
  }

  void value(const Value& v) {
    switch (v.type) {
      case VType::Null:
      case VType::False:
      case VType::True:
      case VType::Nil:
        u8(static_cast<uint8_t>(v.type));
        break;
      case VType::List:
        u8(0x01);
        for (const auto& e : v.list) value(e);
        u8(0);
        break;
      case VType::Int8:
      case VType::Int16:
      case VType::Int32:
      case VType::Int64:
        // The form follows the value, so an edited value never overflows its old form.
        if (v.i >= -128 && v.i <= 127) {
          u8(0x02);
          u8(static_cast<uint8_t>(v.i));
        } else if (v.i >= -32768 && v.i <= 32767) {
          u8(0x03);
          u16(static_cast<uint16_t>(v.i));
        } else if (v.i >= INT32_MIN && v.i <= INT32_MAX) {
          u8(0x04);
          u32(static_cast<uint32_t>(v.i));
        } else {
          u8(0x13);
          u64(static_cast<uint64_t>(v.i));
        }
        break;
      case VType::Extended: {
        u8(0x05);
        uint8_t b[10];
        // The original bytes are reused only while they still decode to v.f, so an edited number
        // is encoded afresh. A NaN never equals itself and thus always takes the second path.
        if (v.bytes.size() == 10 && extended_to_double(v.bytes.data()) == v.f)
          std::memcpy(b, v.bytes.data(), 10);
        else
          double_to_extended(v.f, b);
        bytes(b, 10);
        break;
      }
      case VType::String:
      case VType::LString: {
        std::string bytes = utf8_to_cp1252(v.s);
        // The length after conversion decides the form, whichever of the two types the value
        // carries: 255 bytes still fit the short form, 256 need the four-byte length.
        if (bytes.size() <= 255) {
          u8(0x06);
          shortstr(bytes);
        } else {
          u8(0x0C);
          u32(static_cast<uint32_t>(bytes.size()));
          raw(bytes);
        }
        break;
      }
      case VType::Utf8String:
        u8(0x14);
        u32(static_cast<uint32_t>(v.s.size()));
        raw(v.s);
        break;
      case VType::WString: {
        auto u = utf8_to_utf16(v.s);
        u8(0x12);
        u32(static_cast<uint32_t>(u.size()));
        for (uint16_t c : u) u16(c);
        break;
      }
      case VType::Ident:
        u8(0x07);
        shortstr(v.s);
        break;
      case VType::Binary:
        u8(0x0A);
        u32(static_cast<uint32_t>(v.bytes.size()));
        bytes(v.bytes.data(), v.bytes.size());
        break;
      case VType::Set:
        u8(0x0B);
        for (const auto& e : v.set) shortstr(e);
        u8(0);
        break;
      case VType::Collection:
        u8(0x0E);
        for (const auto& item : v.items) {
          // The order number must come before the 0x01 mark, since the reader looks for it only
          // there.
          if (item.order) integer(*item.order);
          u8(0x01);
          properties(item.props);
        }
        u8(0);
        break;
      case VType::Single: {
        u8(0x0F);
        float fl = static_cast<float>(v.f);
        uint32_t bits;
        std::memcpy(&bits, &fl, 4);
        u32(bits);
        break;
      }
      case VType::Currency:
        u8(0x10);
        u64(static_cast<uint64_t>(v.i));
        break;
      case VType::Date:
      case VType::Double: {
        u8(static_cast<uint8_t>(v.type));
        uint64_t bits;
        std::memcpy(&bits, &v.f, 8);
        u64(bits);
        break;
      }
    }
  }

  void properties(const std::vector<Property>& props) {
    for (const auto& p : props) {
      shortstr(p.name);
      value(p.value);
    }
    u8(0);
  }

  void component(const Component& c) {
    // A class name of 240 bytes or more has a length byte that reads as a prefix.
    if (c.flags != 0 || c.child_pos || std::min<std::size_t>(c.class_name.size(), 255) >= 0xF0) {
      // Bit 2 tells the reader that a position follows, so it is set whenever there is one, even
      // if c.flags lacks it.
      uint8_t flags = c.flags | (c.child_pos ? 2 : 0);
      // For a class name of 245 bytes and no flags this writes F0 and then the length F5. The
      // reader takes F0 as the prefix and so reads F5 as a length.
      u8(0xF0 | flags);
      if (c.child_pos) integer(*c.child_pos);
    }
    shortstr(c.class_name);
    shortstr(c.name);
    properties(c.props);
    for (const auto& ch : c.children) component(ch);
    u8(0);
  }
};

}  // namespace

// Picks the narrowest type that holds the value: 127 is Int8, 200 is Int16, 40000 is Int32. The
// thresholds match those in Writer::value.
Value Value::integer(int64_t v) {
  Value r;
  r.type = (v >= -128 && v <= 127)              ? VType::Int8
           : (v >= -32768 && v <= 32767)        ? VType::Int16
           : (v >= INT32_MIN && v <= INT32_MAX) ? VType::Int32
                                                : VType::Int64;
  r.i = v;
  return r;
}

Value Value::string(std::string utf8) {
  Value r;
  r.type = VType::String;
  r.s = std::move(utf8);
  return r;
}

Value Value::ident(std::string name) {
  Value r;
  r.type = VType::Ident;
  r.s = std::move(name);
  return r;
}

Value Value::binary(std::vector<uint8_t> data) {
  Value r;
  r.type = VType::Binary;
  r.bytes = std::move(data);
  return r;
}

// bytes stays empty, so the writer derives the ten-byte form from f.
Value Value::extended(double v) {
  Value r;
  r.type = VType::Extended;
  r.f = v;
  return r;
}

// Integers compare by number and strings by text before the types are looked at, so a value that
// merely changed its width or string form on writing still compares equal.
bool operator==(const Value& a, const Value& b) {
  if (a.is_int() && b.is_int()) return a.i == b.i;
  if (a.is_string() && b.is_string()) return a.s == b.s;
  if (a.type != b.type) return false;
  switch (a.type) {
    case VType::Ident:
      return iequal(a.s, b.s);
    case VType::Binary:
      return a.bytes == b.bytes;
    case VType::Set:
      return a.set == b.set;
    case VType::List:
      return a.list == b.list;
    // Items are compared in sequence by their properties, which must also be in the same order.
    // Their order numbers take no part.
    case VType::Collection: {
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t k = 0; k < a.items.size(); ++k) {
        const auto& x = a.items[k].props;
        const auto& y = b.items[k].props;
        if (x.size() != y.size()) return false;
        for (std::size_t j = 0; j < x.size(); ++j)
          if (x[j].name != y[j].name || !(x[j].value == y[j].value)) return false;
      }
      return true;
    }
    case VType::Currency:
      return a.i == b.i;
    case VType::Extended:
    case VType::Single:
    case VType::Date:
    case VType::Double:
      return a.f == b.f;
    default:
      // Types that carry no payload, such as True or Nil, are equal once their types match.
      return true;
  }
}

// Returns the first property whose name matches without regard to case, or null. The pointer
// refers into props and becomes invalid when that vector is reallocated or destroyed.
const Value* Component::find(const std::string& prop) const {
  for (const auto& p : props)
    if (iequal(p.name, prop)) return &p.value;
  return nullptr;
}

std::string cp1252_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<uint8_t>(ch);
    uint32_t cp = c;
    // Bytes outside 0x80-0x9F equal their code points. An undefined byte such as 0x81 also keeps
    // its number and becomes U+0081, which utf8_to_cp1252 maps back.
    if (c >= 0x80 && c < 0xA0 && kHigh1252[c - 0x80] != 0) cp = kHigh1252[c - 0x80];
    put_utf8(out, cp);
  }
  return out;
}

std::string utf8_to_cp1252(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (uint32_t cp : utf8_code_points(utf8)) {
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
      out += static_cast<char>(cp);
      continue;
    }
    // Stays in place when the table has no match, so a character without a Windows-1252 byte is
    // written as a question mark.
    char c = '?';
    for (int k = 0; k < 32; ++k) {
      // The second test reverses the undefined bytes: U+0081 meets the zero entry at k = 1 and
      // becomes 0x81 again.
      if (kHigh1252[k] == cp || (kHigh1252[k] == 0 && cp == 0x80u + k)) {
        c = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += c;
  }
  return out;
}

// Decodes the little-endian 80-bit format: eight mantissa bytes with an explicit integer bit, then
// sign and a 15-bit exponent. Values beyond a double's range become infinity or zero through
// ldexp.
double extended_to_double(const uint8_t b[10]) {
  uint64_t mant = 0;
  for (int k = 7; k >= 0; --k) mant = (mant << 8) | b[k];
  int se = b[8] | (b[9] << 8);
  bool neg = (se & 0x8000) != 0;
  int exp = se & 0x7FFF;
  double v;
  if (exp == 0 && mant == 0) {
    v = 0;
  } else if (exp == 0x7FFF) {
    // The shift drops the explicit integer bit, so only the fraction bits decide between infinity
    // and NaN.
    v = (mant << 1) == 0 ? INFINITY : NAN;
  } else {
    // 16383 is the exponent bias, and 63 accounts for the mantissa being taken as an integer. For
    // 1.0, the mantissa 2^63 is scaled by 2^-63.
    v = std::ldexp(static_cast<double>(mant), exp - 16383 - 63);
  }
  return neg ? -v : v;
}

void double_to_extended(double v, uint8_t out[10]) {
  std::memset(out, 0, 10);
  uint16_t se = std::signbit(v) ? 0x8000 : 0;
  double a = std::fabs(v);
  uint64_t mant = 0;
  if (std::isnan(a)) {
    se |= 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(a)) {
    se |= 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (a != 0) {
    int e;
    double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    // Since m is at least 0.5, the product has its top bit set, as the explicit integer bit
    // requires, and it stays below 2^64. For 1.0, m is 0.5 and e is 1, giving 2^63 and exponent
    // 16383.
    mant = static_cast<uint64_t>(std::ldexp(m, 64));
    se |= static_cast<uint16_t>(e - 1 + 16383);
  }
  for (int k = 0; k < 8; ++k) out[k] = static_cast<uint8_t>(mant >> (8 * k));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

ReadLimits limits_for_file(uint64_t file_size) {
  ReadLimits limits;
  // The largest file size for which the product plus the floor still fits size_t; larger sizes are
  // clamped to it so that the limit cannot wrap to a small number.
  const uint64_t most = (SIZE_MAX - kElementFloor) / kElementsPerFileByte;
  limits.max_elements =
      kElementFloor + static_cast<std::size_t>(std::min(file_size, most)) * kElementsPerFileByte;
  return limits;
}

Component read_stream(const uint8_t* data, std::size_t size, const ReadLimits& limits) {
  Reader r(data, size, limits);
  if (r.raw(4) != "TPF0") r.fail("no TPF0 signature");
  // Other components are charged through the child list that holds them; the root sits in no list,
  // so it is charged here.
  r.charge(sizeof(Component));
  Component c = r.component(0);
  return c;
}

Component read_resource(const uint8_t* data, std::size_t size, const ReadLimits& limits) {
  // This reader only parses the header, so the caller's limits go to read_stream, which sets up
  // its own.
  Reader r(data, size);
  static const uint8_t marker[16] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
  if (size >= 32 && std::memcmp(data, marker, 16) == 0) {
    // The marker opens an empty 32-byte entry that introduces the 32-bit format; the real resource
    // header starts after it.
    r.seek(32);
    r.u32();  // data size
    uint32_t header = r.u32();
    if (r.u32() != 0x000AFFFF) r.fail("resource is not RCDATA");
    // The header size counts from offset 32. size is at least 32 in this branch, so the
    // subtraction cannot wrap.
    if (header > size - 32) r.fail("resource header past the end");
    r.seek(32 + header);
  } else {
    // The 16-bit form has the byte FF, the type number 10, a zero-terminated name, the flags and
    // the data size.
    if (r.u8() != 0xFF || r.u16() != 10) r.fail("no resource header");
    while (r.u8() != 0) {
    }
    r.u16();  // memory flags
    r.u32();  // data size
  }
  std::size_t start = r.pos();
  // The stream gets all the remaining bytes, and reading stops after the root component, so
  // trailing padding does no harm.
  return read_stream(data + start, size - start, limits);
}

std::vector<uint8_t> write_stream(const Component& root) {
  Writer w;
  w.raw("TPF0");
  w.component(root);
  return w.data();
}

std::vector<uint8_t> write_resource(const std::string& name, const Component& root) {
  Writer w;
  w.u8(0xFF);
  w.u16(10);
  // The name is cut to 63 bytes and upper-cased for ASCII letters only, independent of the locale;
  // other bytes are kept.
  std::string upper = name.substr(0, 63);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  w.raw(upper);
  w.u8(0);
  w.u16(0x1030);
  // The body is built first because its size has to be written ahead of it.
  std::vector<uint8_t> body = write_stream(root);
  w.u32(static_cast<uint32_t>(body.size()));
  w.bytes(body.data(), body.size());
  return w.data();
}

}  // namespace stream
