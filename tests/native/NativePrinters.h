#pragma once
// Readable native results in test failure messages.
#include <ostream>

#include "native/NativeBridge.h"

namespace bv {

inline void PrintTo(const NativeResult& r, std::ostream* os) { *os << describeResult(r); }
inline void PrintTo(const NativeValue& v, std::ostream* os) { *os << describeValue(v); }

}  // namespace bv
