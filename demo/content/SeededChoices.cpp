/*
 * Derives names, codes, ids and colours from seed texts, with no clock or stored state. Each
 * function hashes its seed or starts a fresh Rng from it, so results do not depend on the order in
 * which pages are asked for. Seeds, tables and the number of draws together fix the output:
 * changing one changes the pages.
 */
#include "SeededChoices.h"

namespace korvani::demo {

// Order matters, as each byte is mixed in before the multiplication; the product wraps at 64 bits
// by design of unsigned arithmetic.
std::uint64_t Fnv(std::string_view text)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string CodeFor(std::string_view seed)
{
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    Rng rng(seed);
    std::string code;
    for (int i = 0; i < 11; ++i)
        code += kAlphabet[rng.Below(kAlphabet.size())];
    return code;
}

// From 10000000 to 89999999, so the base always has eight digits.
std::uint64_t ItemIdBase(std::string_view seed) { return 10000000 + Fnv(seed) % 80000000; }

constexpr std::array<std::string_view, 16> kNameHeads = {
    "星河", "江湖", "城南", "长街", "青春", "远方", "山海", "夜雨",
    "风起", "归途", "春日", "白露", "晨光", "旧梦", "云端", "海岸"};
constexpr std::array<std::string_view, 16> kNameTails = {
    "往事", "少年", "传奇", "日记", "旅行", "故事", "来信", "小馆",
    "人家", "岁月", "歌声", "约定", "烟火", "笔记", "信号", "时光"};
constexpr std::array<std::string_view, 6> kProgrammeKinds = {"花絮", "片段", "预告", "访谈", "精华版", "幕后"};
constexpr std::array<std::string_view, 16> kSentences = {
    "一段关于成长与选择的温暖故事。", "镜头跟随主人公走过四季。", "本集讲述了一次意外的重逢。",
    "小城的日常里藏着不平凡的心事。", "朋友们为了共同的梦想再次出发。", "雨夜里的一通电话改变了一切。",
    "老街的面馆迎来了新的客人。", "一场比赛让两个对手成为知己。", "远行的人终于踏上了回家的路。",
    "清晨的码头上人来人往。", "她在旧书里发现了一封没有寄出的信。", "他们在山顶等到了第一缕阳光。",
    "热闹的集市上传来熟悉的歌声。", "一次小小的误会让大家笑出了眼泪。", "新来的老师带来了不一样的课堂。",
    "故事在海边的小屋里悄悄展开。"};

// The two picks are separate statements because the operands of + may be evaluated in either
// order, which would leave the draw order open.
std::string NameFor(std::string_view seed)
{
    Rng rng(seed);
    std::string name = std::string(rng.Pick(kNameHeads));
    return name + std::string(rng.Pick(kNameTails));
}

// The prefixes keep an album and a list with the same code from getting the same seed.
std::string AlbumName(std::string_view code) { return NameFor("album:" + std::string(code)); }
std::string ListName(std::string_view code) { return NameFor("list:" + std::string(code)) + "精选"; }
std::string ProgrammeName(std::string_view code)
{
    Rng rng("programme:" + std::string(code));
    return NameFor("programme-name:" + std::string(code)) + " " + std::string(rng.Pick(kProgrammeKinds));
}

// Draws are independent, so a sentence can occur twice.
std::string Sentences(std::string_view seed, std::size_t count)
{
    Rng rng(seed);
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += rng.Pick(kSentences);
    return text;
}

namespace {
int HueFor(std::string_view seed) { return static_cast<int>(Fnv(seed) % 360); }
} // namespace

std::string Gradient(std::string_view seed)
{
    const int hue = HueFor(seed);
    // The second hue is 50 degrees on and wraps around: 330 leads to 20.
    return "background:linear-gradient(135deg,hsl(" + std::to_string(hue) + ",65%,58%),hsl(" +
           std::to_string((hue + 50) % 360) + ",60%,38%))";
}

} // namespace korvani::demo
