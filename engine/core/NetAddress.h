#pragma once
// "host:port" as players, projects and the command line write it.

#include <cstdint>
#include <string>

namespace zv {

// Split at the last ':' (so "a:b:12" is host "a:b"). Without a ':' the whole
// text is the host on the fallback port; a port that is not a number from 1
// to 65535 keeps the fallback and gives false.
bool splitHostPort(const std::string& text, uint16_t fallback, std::string& host, uint16_t& port);

}  // namespace zv
