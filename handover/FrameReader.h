#pragma once

#include "handover/MessageFrame.h"

#include <chrono>

namespace korvani {

// Reads one frame from a file descriptor (a web browser's pipe), no more
// than the frame and never for longer than the time given: a frame that
// is cut short or does not arrive in time is Refused.
DecodedFrame readFrame(int fd, std::chrono::milliseconds timeLimit);

} // namespace korvani
