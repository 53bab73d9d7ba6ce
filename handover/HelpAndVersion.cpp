/*
 * Prints the usage text or the version line when the arguments ask for it, and otherwise leaves
 * them to the caller. The arguments are all looked at before anything is written, so the place of
 * an option does not matter; the result is an exit status or nullopt.
 */
#include "handover/HelpAndVersion.h"

#include "common/Product.h"

#include <cstring>

namespace korvani {
namespace {

const char* const kUsage =
    "用法: korvani [地址]\n"
    "\n"
    "无广告简易视频播放器。给出一个视频页地址 (剧集、播放列表或单页) 时,\n"
    "启动后载入它的剧集列表并播放第一集; 没有地址或多于一个参数时不载入。\n"
    "\n"
    "选项:\n"
    "  -h, --help     显示本说明并退出\n"
    "  -v, --version  显示版本并退出\n"
    "  --export-history FILE  把观看记录 (看过的剧集、每部剧的设置、追的剧) 写成 JSON 文件\n"
    "  --import-history FILE  把这样的文件并入观看记录 (较新的时间为准, 什么也不删)\n"
    "\n"
    "播放器按键 (主窗口、全屏和小窗都可用; 不带 Ctrl 的键在焦点不在输入框时,\n"
    "空格键也不在按钮上时):\n"
    "  Space, K       播放/暂停\n"
    "  F, F11         全屏 (再按一次退出)\n"
    "  Left, Right    后退/快进 5 秒 (加 Shift: 10 秒)\n"
    "  M              静音/取消静音\n"
    "  Esc            退出全屏或小窗播放\n"
    "  Ctrl+Shift+P   小窗播放 (再按一次回到主窗口)\n"
    "  Ctrl+Z         撤销刚才的片头/片尾/速度设置 (提示出现后 10 秒内)\n"
    "  播放键         播放/暂停; 暂停键: 暂停; 停止键: 停止\n"
    "  Ctrl+Right     下一集 (地址栏外)\n"
    "  Ctrl+Left      上一集 (地址栏外)\n"
    "  Ctrl+]         加快 (本剧 0.5× 到 2×, 每步 0.25×)\n"
    "  Ctrl+[         减慢\n"
    "  Ctrl+\\         正常速度\n"
    "  Ctrl+Shift+I   片头到此结束\n"
    "  Ctrl+Shift+E   片尾从此开始\n"
    "  Ctrl+Shift+F   追剧 / 取消追剧 (列表里的这部剧)\n"
    "  Ctrl+Shift+L   我的追剧\n"
    "\n"
    "其他按键:\n"
    "  Enter          播放剧集列表中选中的一集\n"
    "  Home, End      剧集列表的第一集、最后一集\n"
    "  Ctrl+Shift+C   继续观看\n"
    "  Ctrl+L         地址栏 (选中其中的地址)\n"
    "  Ctrl+F         筛选剧集 (Esc 清除)\n"
    "  Ctrl+J         跳到正在播放\n"
    "  Esc            取消正在进行的载入\n"
    "  Ctrl+Q         退出程式\n";

// Matches the whole argument, case and all: -hv or --help=x is neither form.
bool isOneOf(const char* argument, const char* shortName, const char* longName)
{
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

} // namespace

std::optional<int> answerHelpOrVersion(int argc, const char* const* argv, std::FILE* out)
{
    bool help = false;
    bool version = false;
    // Starts at 1, as argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i) {
        help = help || isOneOf(argv[i], "-h", "--help");
        version = version || isOneOf(argv[i], "-v", "--version");
    }
    // Help wins when both are asked for: -v -h prints the usage alone.
    if (help) {
        std::fputs(kUsage, out);
    } else if (version) {
        const QByteArray line = (kApplicationTitle + QLatin1Char(' ') + kVersion + QLatin1Char('\n')).toUtf8();
        std::fputs(line.constData(), out);
    } else {
        return std::nullopt;
    }
    // Output to a file or pipe is buffered, so a failed write, as on a full disk, may show only at
    // the flush; that gives status 1.
    return std::fflush(out) == 0 ? 0 : 1;
}

} // namespace korvani
