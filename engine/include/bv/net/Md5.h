#pragma once
// Digests for request signatures.
#include <string>

namespace bv {

// The MD5 digest (RFC 1321) of the bytes, as 32 lower-case hex digits.
std::string md5Hex(const std::string& bytes);

}  // namespace bv
