// ctest-labels: components
#include "platform/stream/component_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "free_pascal.h"
#include "test_support.h"

using namespace stream;

namespace {

// Checks the reader and writer of the binary component format in both directions. Trees built from
// small value helpers are written, read back and compared, and hand-made byte arrays pin down
// exact encodings and the errors expected for damaged or oversized input. A further pair of tests
// exchanges files with a Free Pascal program, so the format is also held against another
// implementation. The bare stream starts with "TPF0"; the resource functions add or expect a
// header in front of it, so bytes must go to the matching reader.
Property prop(const std::string& n, Value v) {
  return Property{n, std::move(v)};
}

Value typed(VType t) {
  return Value::of(t);
}

Value with_f(VType t, double f) {
  Value v = Value::of(t);
  v.f = f;
  return v;
}

Value with_s(VType t, const std::string& s) {
  Value v = Value::of(t);
  v.s = s;
  return v;
}

// Builds a tree three levels deep whose root carries a wide range of value types. The numbers are
// picked to need different widths: -100 fits one byte, 30000 two, -2000000000 four and 2 to the
// 40th eight.
Component sample_tree() {
  Component root;
  root.class_name = "TCanvasPanel";
  root.name = "Panel";
  Value list = Value::of(VType::List);
  list.list = {Value::string("abc"), Value::string(""), Value::integer(-5)};
  Value set = Value::of(VType::Set);
  set.set = {"fsBold", "fsItalic"};
  Value coll = Value::of(VType::Collection);
  // One item has no index of its own and the other has index 3, so both forms of a collection item
  // are written.
  coll.items.push_back({std::nullopt, {prop("Width", Value::integer(50))}});
  coll.items.push_back({int64_t{3}, {prop("Text", Value::string("ok"))}});
  Value cur = Value::of(VType::Currency);
  // The count and the floating value must describe the same amount: 12345678 ten-thousandths are
  // 1234.5678.
  cur.i = 12345678;
  cur.f = 1234.5678;
  Value big = Value::integer(int64_t{1} << 40);
  root.props = {prop("Int8", Value::integer(-100)),
                prop("Int16", Value::integer(30000)),
                prop("Int32", Value::integer(-2000000000)),
                prop("Int64", big),
                prop("Ext", Value::extended(-2.5)),
                prop("Short", Value::string("pound \xC2\xA3 sign")),
                prop("Long", Value::string(std::string(300, 'x'))),
                prop("Ident", Value::ident("clBtnFace")),
                prop("F", Value::boolean(false)),
                prop("T", Value::boolean(true)),
                prop("Bin", Value::binary({0, 1, 2, 255})),
                prop("Set", set),
                prop("EmptySet", Value::of(VType::Set)),
                prop("Nil", Value::nil()),
                prop("Null", typed(VType::Null)),
                prop("Coll", coll),
                prop("Lines.Strings", list),
                prop("Single", with_f(VType::Single, 0.25)),
                prop("Currency", cur),
                prop("Date", with_f(VType::Date, 45000.5)),
                prop("Double", with_f(VType::Double, 1e-300)),
                prop("Wide", with_s(VType::WString, "\xE2\x82\xAC wide \xF0\x9F\x98\x80")),
                prop("Utf8", with_s(VType::Utf8String, "caf\xC3\xA9"))};
  Component child;
  child.class_name = "TLamp2";
  child.name = "Lamp1";
  child.props = {prop("Left", Value::integer(300))};
  Component grandchild;
  grandchild.class_name = "TLabel";
  // An empty name together with nonzero flags and a child position, so the optional prefix of a
  // component is exercised where it is nested as well.
  grandchild.name = "";
  grandchild.flags = 1 | 2;
  grandchild.child_pos = 2;
  child.children.push_back(grandchild);
  root.children.push_back(child);
  return root;
}

// Compares two trees depth first, building a path that tells which component differs. The ASSERT
// checks leave only the current call, so a mismatch in one child does not stop the comparison of
// its siblings.
void expect_same(const Component& a, const Component& b, const std::string& path) {
  EXPECT_EQ(a.class_name, b.class_name) << path;
  EXPECT_EQ(a.name, b.name) << path;
  EXPECT_EQ(a.flags, b.flags) << path;
  EXPECT_EQ(a.child_pos, b.child_pos) << path;
  // Must be fatal for this call, because the loop below indexes b.props by the size of a.props.
  ASSERT_EQ(a.props.size(), b.props.size()) << path;
  for (std::size_t k = 0; k < a.props.size(); ++k) {
    EXPECT_EQ(a.props[k].name, b.props[k].name) << path;
    // Value equality and type are checked apart, since a String of 300 characters may come back as
    // another string type and still count as equal.
    EXPECT_TRUE(a.props[k].value == b.props[k].value) << path << "." << a.props[k].name;
    // The writer chooses the one-byte string form by length.
    if (!(a.props[k].value.type == VType::String && b.props[k].value.is_string())) {
      EXPECT_EQ(a.props[k].value.type, b.props[k].value.type) << path << "." << a.props[k].name;
    }
  }
  ASSERT_EQ(a.children.size(), b.children.size()) << path;
  for (std::size_t k = 0; k < a.children.size(); ++k)
    expect_same(a.children[k], b.children[k], path + "/" + a.children[k].name);
}

// The worked example of the format: a panel with one label, resource name "TPANEL".
const std::vector<uint8_t> kPanelExample = {
    0xFF, 0x0A, 0x00, 'T',  'P',  'A',  'N',  'E',  'L',  0x00, 0x30, 0x10, 0x7A, 0x00, 0x00, 0x00,
    'T',  'P',  'F',  '0',  0x06, 'T',  'P',  'a',  'n',  'e',  'l',  0x06, 'P',  'a',  'n',  'e',
    'l',  '1',  0x04, 'L',  'e',  'f',  't',  0x02, 0x0A, 0x05, 'W',  'i',  'd',  't',  'h',  0x03,
    0xC8, 0x00, 0x00, 0x06, 'T',  'L',  'a',  'b',  'e',  'l',  0x06, 'L',  'a',  'b',  'e',  'l',
    '1',  0x04, 'L',  'e',  'f',  't',  0x03, 0x2C, 0x01, 0x07, 'C',  'a',  'p',  't',  'i',  'o',
    'n',  0x06, 0x02, 'H',  'i',  0x0B, 'T',  'r',  'a',  'n',  's',  'p',  'a',  'r',  'e',  'n',
    't',  0x09, 0x09, 'A',  'l',  'i',  'g',  'n',  'm',  'e',  'n',  't',  0x07, 0x08, 't',  'a',
    'C',  'e',  'n',  't',  'e',  'r',  0x05, 'C',  'o',  'l',  'o',  'r',  0x07, 0x09, 'c',  'l',
    'B',  't',  'n',  'F',  'a',  'c',  'e',  0x00, 0x00, 0x00};

}  // namespace

TEST(ComponentStream, EveryValueTypeAndNestingRoundTrips) {
  Component tree = sample_tree();
  auto bytes = write_resource("Layout", tree);
  Component back = read_resource(bytes);
  expect_same(tree, back, "root");
  // A second write of what was read gives the same bytes.
  EXPECT_EQ(write_resource("Layout", back), bytes);
}

TEST(ComponentStream, ReadsAndRewritesTheWorkedExampleExactly) {
  // The header takes 16 bytes, and its size field 0x7A announces 122 bytes of stream, which makes
  // 138.
  ASSERT_EQ(kPanelExample.size(), 138u);
  Component c = read_resource(kPanelExample);
  EXPECT_EQ(c.class_name, "TPanel");
  EXPECT_EQ(c.name, "Panel1");
  // Stored as 0x03, C8, 00, the two-byte form, because 200 is above the 127 that a signed byte can
  // hold.
  EXPECT_EQ(c.find("Width")->i, 200);
  ASSERT_EQ(c.children.size(), 1u);
  const Component& l = c.children[0];
  EXPECT_EQ(l.find("Left")->i, 300);
  EXPECT_EQ(l.find("Caption")->s, "Hi");
  EXPECT_EQ(l.find("Transparent")->type, VType::True);
  // The stream spells the name "Alignment", so this lookup also shows that find ignores case.
  EXPECT_EQ(l.find("alignment")->s, "taCenter");
  EXPECT_EQ(l.find("Color")->s, "clBtnFace");
  // The name is passed in mixed case while the example holds "TPANEL", so the writer has to
  // upper-case the resource name.
  EXPECT_EQ(write_resource("TPanel", c), kPanelExample);
}

TEST(ComponentStream, WriterPicksTheSmallestIntegerAndTheStringFormByLength) {
  struct Case {
    const char* name;
    Value v;
    std::vector<uint8_t> bytes;
  };
  // Multi-byte numbers are stored low byte first, so -129, or 0xFF7F, becomes 7F FF. The ten-byte
  // floats keep their leading one bit in the mantissa: 100 is 1.5625 times 2 to the 6th, which
  // gives a top mantissa byte of 0xC8 and an exponent of 0x3FFF + 6 = 0x4005.
  const std::vector<Case> cases = {
      {"int8 max", Value::integer(127), {0x02, 0x7F}},
      {"int16 min", Value::integer(-129), {0x03, 0x7F, 0xFF}},
      {"int32", Value::integer(0x00C08040), {0x04, 0x40, 0x80, 0xC0, 0x00}},
      {"int64", Value::integer(int64_t{1} << 32), {0x13, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"pound sign", Value::string("\xC2\xA3"), {0x06, 0x01, 0xA3}},
      {"euro sign", Value::string("\xE2\x82\xAC"), {0x06, 0x01, 0x80}},
      {"empty", Value::string(""), {0x06, 0x00}},
      {"ext 1.0", Value::extended(1.0), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {"ext 0.5", Value::extended(0.5), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
      {"ext 1.5", Value::extended(1.5), {0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}},
      {"ext -2.0", Value::extended(-2.0), {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {"ext 100.0", Value::extended(100.0), {0x05, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0x05, 0x40}},
      {"ext 0", Value::extended(0.0), {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Component root;
    root.class_name = "T";
    root.props = {prop("P", c.v)};
    auto bytes = write_stream(root);
    // "TPF0", 01 'T', 00 name, 01 'P', value..., 00, 00
    std::vector<uint8_t> value(bytes.begin() + 9, bytes.end() - 2);
    // Comparing the bare value bytes also catches a wider form than needed, which a round trip
    // alone would accept.
    EXPECT_EQ(value, c.bytes) << c.name;
    Component back = read_stream(bytes.data(), bytes.size());
    EXPECT_TRUE(back.props[0].value == c.v) << c.name;
  }
  Component root;
  root.class_name = "T";
  // One character more than a one-byte length can count, so the writer has to change to the form
  // with a four-byte length, marked 0x0C.
  root.props = {prop("P", Value::string(std::string(256, 'a')))};
  auto bytes = write_stream(root);
  EXPECT_EQ(bytes[9], 0x0C);
}

// Another writer may keep -128 in 16 bits: it reads sign-extended and is written back in 8.
TEST(ComponentStream, SixteenBitMinus128ReadsSignExtended) {
  const std::vector<uint8_t> s = {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'P', 0x03, 0x80, 0xFF, 0, 0};
  Component c = read_stream(s.data(), s.size());
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(c.find("P"), nullptr);
  EXPECT_EQ(c.find("P")->i, -128);
  auto again = write_stream(c);
  // Skips the nine bytes before the value (signature 4, class 2, name 1, property name 2) and the
  // two end marks.
  EXPECT_EQ(std::vector<uint8_t>(again.begin() + 9, again.end() - 2),
            (std::vector<uint8_t>{0x02, 0x80}));
}

TEST(ComponentStream, ReadsEveryStringFormAndTheOtherHeader) {
  // vaWString "é", vaUTF8String "é", vaLString "£" in Windows-1252.
  std::vector<uint8_t> s = {'T',  'P', 'F',  '0',  1, 'T', 0,    1, 'a',  0x12, 1, 0,
                            0,    0,   0xE9, 0,    1, 'b', 0x14, 2, 0,    0,    0, 0xC3,
                            0xA9, 1,   'c',  0x0C, 1, 0,   0,    0, 0xA3, 0,    0};
  // The lengths count different things: the wide string's 1 is one 16-bit unit, E9 00, while the
  // UTF-8 string's 2 is two bytes for the same single character.
  Component c = read_stream(s.data(), s.size());
  EXPECT_EQ(c.find("a")->s, "\xC3\xA9");
  EXPECT_EQ(c.find("b")->s, "\xC3\xA9");
  EXPECT_EQ(c.find("c")->s, "\xC2\xA3");
  // The 32-bit resource header: empty-resource marker, then a header of its stated size.
  std::vector<uint8_t> res = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
  res.resize(32, 0);
  // Data size and header size come first and are filled in below; then 0xFFFF marks a numeric
  // type, here 0x0A, and the name "X" follows in 16-bit units.
  std::vector<uint8_t> hdr = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x0A, 0, 'X', 0, 0, 0};
  hdr.resize(16 + 16, 0);
  uint32_t hsize = static_cast<uint32_t>(hdr.size());
  uint32_t dsize = static_cast<uint32_t>(s.size());
  // Writes both sizes low byte first, the data size at offset 0 and the header size at offset 4.
  for (int k = 0; k < 4; ++k) {
    hdr[k] = static_cast<uint8_t>(dsize >> (8 * k));
    hdr[4 + k] = static_cast<uint8_t>(hsize >> (8 * k));
  }
  res.insert(res.end(), hdr.begin(), hdr.end());
  res.insert(res.end(), s.begin(), s.end());
  EXPECT_EQ(read_resource(res).find("c")->s, "\xC2\xA3");
}

// Damaged input must end in a StreamError, whether it is cut short, carries a wrong mark or
// length, or nests too deeply.
TEST(ComponentStream, RejectsDamagedStreamsWithAnError) {
  auto good = write_resource("Layout", sample_tree());
  // Every proper prefix is a truncated stream.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_THROW(read_resource(good.data(), n), StreamError) << "prefix " << n;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The 200 lists are opened and closed in equal number and the stream ends properly, so only the
  // depth can be the reason for refusing it.
  std::vector<uint8_t> deep = {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'p'};
  for (int k = 0; k < 200; ++k) deep.push_back(0x01);
  for (int k = 0; k < 200; ++k) deep.push_back(0x00);
  deep.push_back(0);
  deep.push_back(0);
  std::vector<uint8_t> deep_components = {'T', 'P', 'F', '0'};
  // Each round writes a class name "T", an empty name and the end of the properties. The list of
  // children stays open, so the next component becomes a child of this one.
  for (int k = 0; k < 200; ++k) {
    for (uint8_t b : {uint8_t{1}, uint8_t{'T'}, uint8_t{0}, uint8_t{0}})
      deep_components.push_back(b);
  }
  for (int k = 0; k < 201; ++k) deep_components.push_back(0);
  // The lengths past the end include extremes: 0x7FFFFFFF for the binary, and 0xFFFFFFFF units for
  // the wide string, whose size in bytes no longer fits 32 bits.
  const std::vector<Case> cases = {
      {"no signature", {'T', 'P', 'F', '1', 1, 'T', 0, 0, 0}},
      {"unknown value type", {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'p', 0x17, 0, 0}},
      {"binary past the end",
       {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'p', 0x0A, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
      {"wide string past the end",
       {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'p', 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
      {"long string past the end", {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'p', 0x0C, 9, 0, 0, 0, 'a'}},
      {"empty class name", {'T', 'P', 'F', '0', 0, 0, 0, 0}},
      {"collection item without list mark",
       {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'p', 0x0E, 0x02, 1, 0x05, 0}},
      {"lists nested too deep", deep},
      {"components nested too deep", deep_components},
      {"no resource header", {0xFE, 0x0A, 0x00, 0, 0x30, 0x10, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Cases beginning with 'T' are bare streams and go to read_stream; the others test the
    // resource header. The size check guards the access to the first byte.
    if (c.bytes.size() > 0 && c.bytes[0] == 'T')
      EXPECT_THROW(read_stream(c.bytes.data(), c.bytes.size()), StreamError) << c.name;
    else
      EXPECT_THROW(read_resource(c.bytes), StreamError) << c.name;
  }
}

using FreePascalInterop = testing_support::FreePascalTest;

// Writes a resource, has the Free Pascal program turn it into text and looks for the expected
// lines there, so an error shared by our own reader and writer would still show.
TEST_F(FreePascalInterop, ReadsWhatWeWrite) {
  Component root;
  root.class_name = "TCanvasPanel";
  root.name = "Panel";
  Value set = Value::of(VType::Set);
  set.set = {"fsBold"};
  Value list = Value::of(VType::List);
  list.list = {Value::string("one"), Value::string("two")};
  Value coll = Value::of(VType::Collection);
  coll.items.push_back({std::nullopt, {prop("Width", Value::integer(50))}});
  root.props = {prop("Left", Value::integer(10)),
                prop("Width", Value::integer(1000)),
                prop("Tag", Value::integer(-2000000000)),
                prop("Big", Value::integer(int64_t{1} << 40)),
                prop("Caption", Value::string("Hi")),
                prop("Long", Value::string(std::string(300, 'z'))),
                prop("Color", Value::ident("clBtnFace")),
                prop("Visible", Value::boolean(false)),
                prop("Flicker", Value::boolean(true)),
                prop("Font.Style", set),
                prop("Lines.Strings", list),
                prop("Panels", coll),
                prop("Scale", Value::extended(1.5)),
                prop("Data", Value::binary({0xDE, 0xAD, 0xBE, 0xEF})),
                prop("PopupMenu", Value::nil())};
  Component child;
  child.class_name = "TLamp2";
  child.name = "Lamp1";
  child.props = {prop("Shape", Value::ident("gstCircle"))};
  root.children.push_back(child);
  auto bytes = write_resource("Layout", root);
  testing_support::write_bytes(dir_ / "ours.res", bytes);
  std::string text = run("totext", (dir_ / "ours.res").string(), (dir_ / "ours.txt").string());
  // Only fragments are searched, so layout does not matter; for the long string eight z's in a row
  // are enough, wherever the text breaks it. "Width = 50" can only come from the collection item,
  // as the panel's own width is 1000.
  for (const char* want :
       {"object Panel: TCanvasPanel", "Left = 10", "Width = 1000", "Tag = -2000000000",
        "Big = 1099511627776", "Caption = 'Hi'", "Color = clBtnFace", "Visible = False",
        "Flicker = True", "Font.Style = [fsBold]", "'one'", "'two'", "Width = 50",
        "1.50000000000000000000E+0000", "DEADBEEF", "PopupMenu = nil", "object Lamp1: TLamp2",
        "Shape = gstCircle", "zzzzzzzz"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// Runs the exchange the other way: the Free Pascal program builds a resource from text, and our
// reader must recover its values.
TEST_F(FreePascalInterop, WeReadWhatItWrites) {
  const std::string text =
      "object Panel: TCanvasPanel\n"
      "  Left = 10\n"
      "  Top = -300\n"
      "  Width = 100000\n"
      "  Caption = 'Pay '#163'5'\n"
      "  Color = 12615744\n"
      "  Enabled = False\n"
      "  Ctl3D = True\n"
      "  BorderIcons = [biSystemMenu, biMinimize]\n"
      "  Scale = 2.5\n"
      "  Lines.Strings = (\n"
      "    'a'\n"
      "    'b')\n"
      "  Picture.Data = {0102FF}\n"
      "  OnClick = PanelClick\n"
      "  object Lamp1: TLamp2\n"
      "    Shape = gstStar\n"
      "  end\n"
      "end\n";
  {
    // The enclosing block closes the file, and so flushes it, before the program is run on it.
    std::ofstream f(dir_ / "in.txt", std::ios::binary);
    f << text;
  }
  run("tores", (dir_ / "in.txt").string(), (dir_ / "theirs.res").string());
  Component c = read_resource(testing_support::read_bytes(dir_ / "theirs.res"));
  EXPECT_EQ(c.class_name, "TCanvasPanel");
  EXPECT_EQ(c.name, "Panel");
  EXPECT_EQ(c.find("Left")->i, 10);
  EXPECT_EQ(c.find("Top")->i, -300);
  EXPECT_EQ(c.find("Width")->i, 100000);
  // The literal is split because a 5 directly after \xA3 would be read as a further hex digit of
  // the escape. The text gives the pound sign as #163, which must arrive as the UTF-8 bytes C2 A3.
  EXPECT_EQ(c.find("Caption")->s,
            "Pay \xC2\xA3"
            "5");
  EXPECT_EQ(c.find("Color")->i, 12615744);
  EXPECT_EQ(c.find("Enabled")->type, VType::False);
  EXPECT_EQ(c.find("Ctl3D")->type, VType::True);
  // The elements of a set are compared as a list, so their order in the stream has to be kept.
  EXPECT_EQ(c.find("BorderIcons")->set, (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
  EXPECT_DOUBLE_EQ(c.find("Scale")->f, 2.5);
  ASSERT_EQ(c.find("Lines.Strings")->list.size(), 2u);
  EXPECT_EQ(c.find("Lines.Strings")->list[1].s, "b");
  EXPECT_EQ(c.find("Picture.Data")->bytes, (std::vector<uint8_t>{1, 2, 0xFF}));
  EXPECT_EQ(c.find("OnClick")->s, "PanelClick");
  ASSERT_EQ(c.children.size(), 1u);
  EXPECT_EQ(c.children[0].find("Shape")->s, "gstStar");
}

namespace {

// "TPF0", a component 'T' with one property 'p' holding body, then the two end marks.
std::vector<uint8_t> stream_with_property(const std::vector<uint8_t>& body) {
  // The body must bring its own type byte and any end mark of its own, because the first zero
  // added below has to end the properties and the second the children.
  std::vector<uint8_t> s = {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'p'};
  s.insert(s.end(), body.begin(), body.end());
  s.push_back(0);
  s.push_back(0);
  return s;
}

}  // namespace

TEST(ComponentStream, RefusesStreamsThatDecodeFarLargerThanThemselves) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> falses = {0x01};
  // Each element takes one byte in the stream but becomes a whole Value in memory, so about 200 KB
  // of input would grow many times over.
  falses.insert(falses.end(), 200000, 0x08);
  falses.push_back(0);
  // Property after property, each a one-letter name and a one-byte value.
  std::vector<uint8_t> nulls = {'T', 'P', 'F', '0', 1, 'T', 0};
  for (int k = 0; k < 100000; ++k)
    for (uint8_t b : {uint8_t{1}, uint8_t{'n'}, uint8_t{0x0D}}) nulls.push_back(b);
  nulls.push_back(0);
  nulls.push_back(0);
  const std::vector<Case> cases = {
      {"one-byte list elements", stream_with_property(falses)},
      {"one-byte properties", nulls},
  };
  for (const auto& c : cases) {
    // Uses try rather than EXPECT_THROW because the message matters: a StreamError for another
    // reason, such as a truncated stream, must not pass for the size limit.
    try {
      read_stream(c.bytes.data(), c.bytes.size());
      ADD_FAILURE() << c.name << " was read";
    } catch (const StreamError& e) {
      EXPECT_NE(std::string(e.what()).find("decodes larger than"), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(ComponentStream, ElementCountIsBoundByThePackedFileSize) {
  // 200,000 short strings: within the byte budget, but more elements than a few KB of packed
  // file can honestly hold.
  std::vector<uint8_t> strings = {0x01};
  // Each string takes 22 bytes, type, length and 20 characters, so the list is about 4.4 MB and
  // does not grow out of proportion as the one-byte values do.
  for (int k = 0; k < 200000; ++k) {
    strings.insert(strings.end(), {0x06, 20});
    strings.insert(strings.end(), 20, 'a');
  }
  strings.push_back(0);
  const auto bytes = stream_with_property(strings);
  // The same bytes are read three times, and only the limits differ. With the default limits and
  // those for a 20,000 byte file all 200,000 elements are accepted, so the refusal for 4,000 bytes
  // below comes from the file size alone.
  EXPECT_EQ(read_stream(bytes.data(), bytes.size()).props[0].value.list.size(), 200000u);
  EXPECT_EQ(
      read_stream(bytes.data(), bytes.size(), limits_for_file(20000)).props[0].value.list.size(),
      200000u);
  try {
    read_stream(bytes.data(), bytes.size(), limits_for_file(4000));
    ADD_FAILURE() << "read as the content of a 4 KB file";
  } catch (const StreamError& e) {
    // This wording differs from that of the size limit, so the test shows that the element count
    // caused the refusal.
    EXPECT_NE(std::string(e.what()).find("decodes to more than"), std::string::npos) << e.what();
  }
}

TEST(ComponentStream, DenseRealisticStreamsStayWithinTheBudget) {
  // Thousands of small components with short integer properties and no pictures; then
  // pictures, which decode to their own size.
  Component root;
  root.class_name = "TCanvasPanel";
  // Gives 30,000 properties in 5,000 children. Values stay below 100 and so take one byte each,
  // which makes the stream about as dense as ordinary layouts get.
  for (int k = 0; k < 5000; ++k) {
    Component c;
    c.class_name = "TLamp";
    c.name = "L" + std::to_string(k);
    for (const char* n : {"Tag", "Left", "Top", "Width", "Height", "Color"})
      c.props.push_back(prop(n, Value::integer(k % 100)));
    root.children.push_back(std::move(c));
  }
  auto bytes = write_stream(root);
  EXPECT_EQ(read_stream(bytes.data(), bytes.size()).children.size(), 5000u);

  Component pictures;
  pictures.class_name = "TImage";
  for (int k = 0; k < 4; ++k)
    pictures.props.push_back(prop("Picture", Value::binary(std::vector<uint8_t>(1u << 20, 0x5A))));
  bytes = write_stream(pictures);
  // The four pictures share one property name, so the count also shows that repeated names are
  // kept as separate entries.
  EXPECT_EQ(read_stream(bytes.data(), bytes.size()).props.size(), 4u);
}

TEST(ComponentStream, LongClassNamesReadBack) {
  // A length byte of 0xF0 or more reads as a flags prefix unless one precedes it.
  for (std::size_t len : {239u, 240u, 250u, 255u, 300u}) {
    Component root;
    // 239 is 0xEF, the last length that cannot be taken for a prefix, and 240 is 0xF0, the first
    // that can.
    root.class_name = std::string(len, 'C');
    root.name = "N";
    Component child;
    child.class_name = std::string(len, 'D');
    child.props = {prop("P", Value::integer(7))};
    root.children.push_back(child);
    auto bytes = write_stream(root);
    Component back = read_stream(bytes.data(), bytes.size());
    // The length is a single byte, so a name of 300 characters is cut to 255 rather than refused.
    const std::size_t kept = std::min<std::size_t>(len, 255);
    EXPECT_EQ(back.class_name, std::string(kept, 'C')) << len;
    EXPECT_EQ(back.name, "N") << len;
    ASSERT_EQ(back.children.size(), 1u) << len;
    EXPECT_EQ(back.children[0].class_name, std::string(kept, 'D')) << len;
    // The property follows the long name, so reading 7 here shows that the reader was still at the
    // right position after it.
    EXPECT_EQ(back.children[0].find("P")->i, 7) << len;
    // A prefix written only to protect the length byte must not come back as flags.
    EXPECT_EQ(back.flags, 0) << len;
  }
}

// Each byte 0x80-0x9F of a one-byte string, read alone in both forms; the five that
// Windows-1252 leaves undefined read as the C1 code point of the same number. Written back, each
// gives its byte again.
TEST(ComponentStream, OneByteStringsReadTheWindows1252HighBytes) {
  // Indexed by the byte minus 0x80, so the order matters: entry 0 is the euro sign for 0x80 and
  // the last entry belongs to 0x9F.
  const char* const expected[32] = {
      "€",        "\xC2\x81", "‚", "ƒ", "„", "…",        "†", "‡",         //
      "ˆ",        "‰",        "Š", "‹", "Œ", "\xC2\x8D", "Ž", "\xC2\x8F",  //
      "\xC2\x90", "‘",        "’", "“", "”", "•",        "–", "—",         //
      "˜",        "™",        "š", "›", "œ", "\xC2\x9D", "ž", "Ÿ",
  };
  for (int b = 0x80; b < 0xA0; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const char* want = expected[b - 0x80];
    const std::vector<uint8_t> short_form = stream_with_property({0x06, 1, byte});
    const Component c = read_stream(short_form.data(), short_form.size());
    EXPECT_EQ(c.find("p")->s, want) << std::hex << b;
    EXPECT_EQ(write_stream(c), short_form) << std::hex << b;
    // The long form is only read. Written back, one character would take the short form, so the
    // bytes could not match.
    const std::vector<uint8_t> long_form = stream_with_property({0x0C, 1, 0, 0, 0, byte});
    EXPECT_EQ(read_stream(long_form.data(), long_form.size()).find("p")->s, want)
        << "long form " << std::hex << b;
  }
}

// A Currency is a signed 64-bit count of ten-thousandths: read, its value keeps the fraction,
// and written back it gives the same eight bytes.
TEST(ComponentStream, CurrencyKeepsItsWholeValue) {
  // The counts include both signs, amounts below one and both ends of the range. 2 to the 32nd is
  // there because its low four bytes are zero, so a reader that used only those would return 0.
  struct Case {
    int64_t count;
    double value;
  } cases[] = {
      {0, 0.0},
      {1, 0.0001},
      {-1, -0.0001},
      {9999, 0.9999},
      {10000, 1.0},
      {12345678, 1234.5678},
      {-12345678, -1234.5678},
      {int64_t{1} << 32, 429496.7296},
      {INT64_MAX, 922337203685477.5807},
      {INT64_MIN, -922337203685477.5808},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> body = {0x10};
    // Appends the count low byte first; the cast to unsigned keeps the right shift well defined
    // for negative counts.
    for (int n = 0; n < 8; ++n)
      body.push_back(static_cast<uint8_t>(static_cast<uint64_t>(k.count) >> (8 * n)));
    const std::vector<uint8_t> s = stream_with_property(body);
    const Component c = read_stream(s.data(), s.size());
    const Value& v = *c.find("p");
    EXPECT_EQ(v.type, VType::Currency) << k.count;
    EXPECT_EQ(v.i, k.count);
    // A double cannot hold all 19 digits of the largest counts, so the value is compared with a
    // small tolerance, while the count in i has to match exactly.
    EXPECT_DOUBLE_EQ(v.f, k.value) << k.count;
    EXPECT_EQ(write_stream(c), s) << k.count;
  }
}
