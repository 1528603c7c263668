#pragma once
// JSON from outside the program, read with a bound on its nesting, so that
// nothing that walks the value afterwards (copying, dumping, comparing)
// recurses deeper than the bound.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace bv {

// 64 levels hold anything the game is sent many times over.
constexpr size_t kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in the text, counted without
// parsing: brackets inside strings are passed over. It stops counting at
// limit + 1, so it never scans beyond what it needs to tell.
size_t jsonNestingDepth(std::string_view text, size_t limit = kMaxJsonDepth);

// The decoded value, or a discarded one (is_discarded()) when the text is
// not JSON or nests deeper than maxDepth.
nlohmann::json parseJsonBounded(std::string_view text, size_t maxDepth = kMaxJsonDepth);

}  // namespace bv
