#pragma once
// Choices made from a seed text: the same address always yields the same page.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvani::demo {

std::uint64_t Fnv(std::string_view text);

// splitmix64 seeded by a text: the same seed always yields the same page.
class Rng {
public:
    explicit Rng(std::string_view seed) : state_(Fnv(seed)) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) { return items[Below(N)]; }

private:
    std::uint64_t state_;
};

std::string CodeFor(std::string_view seed); // 11 letters and digits
std::uint64_t ItemIdBase(std::string_view seed);
std::string NameFor(std::string_view seed);
std::string AlbumName(std::string_view code);
std::string ListName(std::string_view code);
std::string ProgrammeName(std::string_view code);
std::string Sentences(std::string_view seed, std::size_t count);
std::string Gradient(std::string_view seed); // a CSS background

} // namespace korvani::demo
