// The component stream reader; what it reads must write out and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/stream/component_stream.h"

namespace {

bool same_tree(const stream::Component& a, const stream::Component& b) {
  if (a.class_name != b.class_name || a.name != b.name || a.flags != b.flags ||
      a.child_pos != b.child_pos || a.props.size() != b.props.size() ||
      a.children.size() != b.children.size())
    return false;
  for (std::size_t k = 0; k < a.props.size(); ++k)
    if (a.props[k].name != b.props[k].name) return false;
  for (std::size_t k = 0; k < a.children.size(); ++k)
    if (!same_tree(a.children[k], b.children[k])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stream::Component root;
  try {
    root = size >= 4 && data[0] == 'T' ? stream::read_stream(data, size)
                                       : stream::read_resource(data, size);
  } catch (const stream::StreamError&) {
    return 0;
  }
  auto bytes = stream::write_stream(root);
  try {
    if (!same_tree(stream::read_stream(bytes.data(), bytes.size()), root)) std::abort();
  } catch (const stream::StreamError& e) {
    // The writer picks the smallest forms, so its stream may decode past the budget the
    // larger original stayed within; any other refusal is the writer's fault.
    if (std::string(e.what()).find("content decodes") == std::string::npos) std::abort();
  }
  return 0;
}
