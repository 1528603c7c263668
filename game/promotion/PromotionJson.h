#pragma once
// Reading the promotion server's JSON: values as form or query text, members
// of a list entry, the success test of an answer, and values as log lines.
// Shared by the promotion client's own files only.
#include <nlohmann/json.hpp>
#include <string>

namespace bv::promotion {

// A form or query value as text: numbers in decimal, texts as they are.
std::string asText(const nlohmann::json& v);

// A member of a list entry as text; empty when the entry lacks it.
std::string member(const nlohmann::json& entry, const char* name);

// A value as one log line: compact JSON, cut and escaped like all outside text.
std::string dumpSafe(const nlohmann::json& v);

// An answer whose `ret` is the number 0.
bool hasOkRet(const nlohmann::json& r);

}  // namespace bv::promotion
