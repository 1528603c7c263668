#pragma once
// Text for URLs and form bodies.
#include <string>
#include <utility>
#include <vector>

namespace bv {

// Percent-encoding of everything but unreserved characters (RFC 3986).
std::string urlEncode(const std::string& text);
// A POST's form values as one urlencoded body: name=value pairs joined by '&'.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& form);

}  // namespace bv
