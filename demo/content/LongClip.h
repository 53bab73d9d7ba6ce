#pragma once
// The player page's clip: the shipped few seconds of test pattern, repeated
// into a clip long enough to stop in and resume, without shipping its size.

#include <string>
#include <string_view>

namespace korvani::demo {

// `clip` is a WebM file (a video track first, keyframe first, and any other
// tracks such as a sound track); the result plays
// it `times` times over as one file, with its duration and a seek index.
// Empty when `clip` is not laid out that way.
std::string RepeatedWebm(std::string_view clip, int times);

} // namespace korvani::demo
