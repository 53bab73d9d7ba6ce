#pragma once
// The frame every page of the site is written in, and its replies.

#include "DemoContent.h"

#include <string>
#include <string_view>

namespace korvani::demo {

inline std::string S(std::string_view v) { return std::string(v); }

std::string Escape(std::string_view text); // for HTML text and attribute values
std::string Frame(std::string_view charset, std::string_view title, std::string_view style, std::string_view body);
std::string SiteBar(std::string_view section);
// Pages of the video site go out in code page 936, as the program expects.
Reply SitePage(std::string_view title, std::string_view body);
Reply Utf8Page(std::string_view title, std::string_view style, std::string_view body);
Reply NotFound();

} // namespace korvani::demo
