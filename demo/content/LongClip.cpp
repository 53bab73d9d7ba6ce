/*
 * Parses a WebM clip into nested elements and writes a new file that holds its clusters several
 * times over. The reading half yields views into the input, so the clip's bytes must stay alive
 * until the result is built. The writing half gives sizes and numbers a fixed width, which lets
 * the seek index be measured before its contents are known. RepeatedWebm joins the two: it checks
 * the layout, collects the clusters, shifts their times round by round, and then writes header,
 * info, tracks, index and clusters in that order.
 */
#include "LongClip.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace korvani::demo {
namespace {

// The Matroska element ids used here.
constexpr std::uint32_t kEbmlHeader = 0x1a45dfa3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kInfo = 0x1549a966;
constexpr std::uint32_t kDuration = 0x4489;
constexpr std::uint32_t kTracks = 0x1654ae6b;
constexpr std::uint32_t kTrackEntry = 0xae;
constexpr std::uint32_t kTrackNumber = 0xd7;
constexpr std::uint32_t kCluster = 0x1f43b675;
constexpr std::uint32_t kTimecode = 0xe7;
constexpr std::uint32_t kCues = 0x1c53bb6b;
constexpr std::uint32_t kCuePoint = 0xbb;
constexpr std::uint32_t kCueTime = 0xb3;
constexpr std::uint32_t kCueTrackPositions = 0xb7;
constexpr std::uint32_t kCueTrack = 0xf7;
constexpr std::uint32_t kCueClusterPosition = 0xf1;

// Both views point into the parsed data and own nothing. `whole` lets an element be copied
// unchanged, `body` lets it be parsed further.
struct Element {
    std::uint32_t id = 0;
    std::string_view whole; // id, size and body
    std::string_view body;
};

// Reads a variable-length number whose first byte tells its length: the count of leading zero bits
// plus one. Ids keep the marker bit and sizes drop it, so 0x81 read as a size is 1, and 0x40 0x02
// is a two-byte 2. A first byte of zero would mean nine bytes and is refused, as is a number that
// runs past the data. `pos` moves only on success.
std::optional<std::uint64_t> ReadVint(std::string_view data, std::size_t& pos, bool keepMarker)
{
    if (pos >= data.size())
        return std::nullopt;
    const auto first = static_cast<unsigned char>(data[pos]);
    const int length = std::countl_zero(first) + 1;
    if (length > 8 || pos + length > data.size())
        return std::nullopt;
    std::uint64_t value = keepMarker ? first : (first & (0xffu >> length));
    for (int i = 1; i < length; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[pos + i]);
    pos += length;
    return value;
}

// Splits one level only; callers pass a child's body back in to go deeper. One bad header or a
// size beyond the remaining data discards the entire level, so an empty result means either no
// children or a broken layout, and callers treat both alike.
std::vector<Element> Children(std::string_view data)
{
    std::vector<Element> result;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t start = pos;
        const auto id = ReadVint(data, pos, true);
        const auto size = ReadVint(data, pos, false);
        // The size is compared with what is left after the header, because adding it to `pos`
        // first could overflow.
        if (!id || !size || *size > data.size() - pos)
            return {};
        result.push_back({static_cast<std::uint32_t>(*id), data.substr(start, pos + *size - start), data.substr(pos, *size)});
        pos += *size;
    }
    return result;
}

// Gives the first match. The pointer refers into the vector, which therefore has to be a named
// variable that outlives it.
const Element* Find(const std::vector<Element>& elements, std::uint32_t id)
{
    for (const Element& e : elements) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// Big-endian, and an empty body reads as 0.
std::uint64_t ReadUint(std::string_view body)
{
    std::uint64_t value = 0;
    for (const char c : body)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

void PutId(std::string& out, std::uint32_t id)
{
    // The marker bit is part of the id constant, so its magnitude gives the byte count: 0x4489
    // takes two bytes, 0x1a45dfa3 four.
    const int bytes = id > 0xffffff ? 4 : id > 0xffff ? 3 : id > 0xff ? 2 : 1;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((id >> (8 * i)) & 0xff);
}

// Sizes always take eight bytes, so an element's length does not depend on
// the values in it.
void PutSize(std::string& out, std::uint64_t size)
{
    // A first byte of 1 marks an eight-byte number, leaving seven bytes for the value. A size of
    // 300 becomes 01 00 00 00 00 00 01 2c.
    out += '\x01';
    for (int i = 6; i >= 0; --i)
        out += static_cast<char>((size >> (8 * i)) & 0xff);
}

std::string Wrap(std::uint32_t id, std::string_view body)
{
    std::string out;
    PutId(out, id);
    PutSize(out, body.size());
    out += body;
    return out;
}

// Writes all eight bytes even for small values, so an element with a one-byte id takes 1 + 8 + 8 =
// 17 bytes whatever it holds. The index measurement in RepeatedWebm depends on this.
std::string Uint(std::uint32_t id, std::uint64_t value)
{
    std::string body;
    for (int i = 7; i >= 0; --i)
        body += static_cast<char>((value >> (8 * i)) & 0xff);
    return Wrap(id, body);
}

// An eight-byte float is its bit pattern in big-endian order, so the integer writer can be reused.
std::string Float(std::uint32_t id, double value)
{
    return Uint(id, std::bit_cast<std::uint64_t>(value));
}

} // namespace

// Only info, tracks and clusters are carried over from the segment. An index in the source is left
// behind, since its positions would no longer fit.
std::string RepeatedWebm(std::string_view clip, int times)
{
    const std::vector<Element> top = Children(clip);
    const Element* segment = Find(top, kSegment);
    if (top.empty() || top.front().id != kEbmlHeader || !segment || times < 1)
        return {};
    const std::vector<Element> parts = Children(segment->body);
    const Element* info = Find(parts, kInfo);
    const Element* tracks = Find(parts, kTracks);
    if (!info || !tracks)
        return {};
    const std::vector<Element> infoParts = Children(info->body);
    const Element* duration = Find(infoParts, kDuration);
    const std::vector<Element> trackEntries = Children(tracks->body);
    const Element* entry = Find(trackEntries, kTrackEntry);
    // Kept by name: Find points into the vector it searches.
    const std::vector<Element> entryParts = entry ? Children(entry->body) : std::vector<Element>{};
    const Element* trackNumber = Find(entryParts, kTrackNumber);
    // The duration is read as a double below, so a four-byte float is turned down here. A missing
    // track entry also ends here, through the empty `entryParts`.
    if (!duration || duration->body.size() != 8 || !trackNumber)
        return {};
    const std::uint64_t track = ReadUint(trackNumber->body);
    // Rounded to a whole number because cluster times are integers; the new duration uses the same
    // rounded value and so agrees with them.
    const auto period = static_cast<std::uint64_t>(std::llround(std::bit_cast<double>(ReadUint(duration->body))));

    // Each cluster: its time and everything in it but the time.
    struct Cluster {
        // Blocks store their time relative to their cluster, so shifting this one value moves
        // everything in `rest`.
        std::uint64_t time;
        std::string rest;
    };
    std::vector<Cluster> clusters;
    for (const Element& part : parts) {
        if (part.id != kCluster)
            continue;
        Cluster cluster{0, {}};
        for (const Element& child : Children(part.body)) {
            if (child.id == kTimecode)
                cluster.time = ReadUint(child.body);
            else
                cluster.rest += child.whole;
        }
        clusters.push_back(std::move(cluster));
    }
    // With a period of 0 every round would start at the same time.
    if (clusters.empty() || period == 0)
        return {};

    std::string newInfo;
    // Replaces the duration alone and copies the other children, so the time unit stays as it was.
    // A period of 5000 played 13 times gives 65000.
    for (const Element& child : infoParts)
        newInfo += child.id == kDuration ? Float(kDuration, double(period) * times) : std::string(child.whole);
    newInfo = Wrap(kInfo, newInfo);

    std::vector<std::string> outClusters;
    std::vector<std::uint64_t> clusterTimes;
    for (int round = 0; round < times; ++round) {
        for (const Cluster& c : clusters) {
            // With a period of 5000, a cluster at 1000 comes back at 6000 in the second round.
            const std::uint64_t at = c.time + period * round;
            outClusters.push_back(Wrap(kCluster, Uint(kTimecode, at) + c.rest));
            clusterTimes.push_back(at);
        }
    }
    // Positions count from the start of the segment's body; the index comes
    // before the clusters, and its own size does not depend on them.
    const std::size_t cuePointSize =
        Wrap(kCuePoint, Uint(kCueTime, 0) + Wrap(kCueTrackPositions, Uint(kCueTrack, 0) + Uint(kCueClusterPosition, 0)))
            .size();
    // The zeros only stand in for the length. One cue point takes 69 bytes and the outer header
    // 12, so two clusters make an index of 150 bytes.
    const std::size_t cueSize = Wrap(kCues, std::string(clusterTimes.size() * cuePointSize, '\0')).size();
    // Starts at the first cluster, just past info, tracks and index. This sum has to follow the
    // order in which `body` is put together, or seeking lands in the wrong place.
    std::uint64_t position = newInfo.size() + tracks->whole.size() + cueSize;
    std::string cues;
    for (std::size_t i = 0; i < outClusters.size(); ++i) {
        // One cue point per cluster, all naming the first track.
        cues += Wrap(kCuePoint, Uint(kCueTime, clusterTimes[i]) +
                                    Wrap(kCueTrackPositions, Uint(kCueTrack, track) + Uint(kCueClusterPosition, position)));
        position += outClusters[i].size();
    }
    std::string body = newInfo + std::string(tracks->whole) + Wrap(kCues, cues);
    for (const std::string& c : outClusters)
        body += c;
    return std::string(top.front().whole) + Wrap(kSegment, body);
}

} // namespace korvani::demo
