#pragma once
// Reading a request: its target, path and query, as raw as they came.

#include <string>
#include <string_view>

namespace korvani::demo {

std::string Lower(std::string_view text); // ASCII only
std::string PercentDecode(std::string_view text);
// The raw value of the first `name=` in a query, up to the next '&'.
bool QueryValue(std::string_view query, std::string_view name, std::string& value);
bool IsCode(std::string_view text);   // letters and digits, at most 32
bool IsNumber(std::string_view text); // digits, at most 6
// The part of `path` between `prefix` and `suffix`, when it has both.
bool Between(std::string_view path, std::string_view prefix, std::string_view suffix, std::string_view& middle);

} // namespace korvani::demo
