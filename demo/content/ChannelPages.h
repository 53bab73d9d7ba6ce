#pragma once
// The channel home pages, the main host's top list and portal, and the
// channels' news pages: links to videos, opened in new windows.

#include <string>
#include <string_view>

namespace korvani::demo {

struct Channel {
    std::string_view host;
    std::string_view name;
    std::string_view slogan;
};

const Channel* FindChannel(std::string_view host);

std::string ChannelPage(const Channel& channel);
std::string TopPage();
std::string PortalPage();
std::string NewsPage(std::string_view channelName, std::string_view number);

} // namespace korvani::demo
