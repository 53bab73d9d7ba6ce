#pragma once
// The pages a video address names: series, playlists, single programmes and
// the player page with its clip.

#include "DemoContent.h"

#include <string>
#include <string_view>

namespace korvani::demo {

// `grown`: episodes beyond the album's own, numbered on from its last.
std::string AlbumPage(std::string_view code, std::size_t grown = 0);
std::string ListPage(std::string_view code);
// The programme itself and its related programmes, in the markup the link
// scan reads; the links end in "/?fr=rec1".
std::string SinglePage(std::string_view code);
Reply PlayerPage(std::string_view query);

} // namespace korvani::demo
