#include "net/local_addresses.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// The four numbers of a dotted IPv4 literal, or false.
bool ipv4_parts(std::string_view s, unsigned (&parts)[4]) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (s.empty() || s.front() != '.') return false;
      s.remove_prefix(1);
    }
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parts[i]);
    if (ec != std::errc() || parts[i] > 255 || end - s.data() > 3) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  }
  return s.empty();
}

}  // namespace

bool is_private_address(std::string_view address) {
  unsigned p[4];
  if (ipv4_parts(address, p))
    return p[0] == 10 || (p[0] == 172 && p[1] >= 16 && p[1] <= 31) || (p[0] == 192 && p[1] == 168);
  // fd00::/8: the first group is written with all four of its digits
  // ("fd12:…"); "fd::1" is 00fd, not in it.
  const std::size_t colon = address.find(':');
  if (colon != 4 || address.find(':', colon + 1) == std::string_view::npos) return false;
  std::string first(address.substr(0, 4));
  std::transform(first.begin(), first.end(), first.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return first[0] == 'f' && first[1] == 'd' &&
         std::isxdigit(static_cast<unsigned char>(first[2])) &&
         std::isxdigit(static_cast<unsigned char>(first[3]));
}

std::vector<std::string> private_of(const std::vector<std::string>& addresses) {
  std::vector<std::string> out;
  for (const std::string& a : addresses)
    if (is_private_address(a) && std::find(out.begin(), out.end(), a) == out.end())
      out.push_back(a);
  // The first is the one shown: a home or office network's 192.168 or 10
  // before 172.16/12, where container bridges live (docker0 is
  // 172.17.0.1), and IPv4 before IPv6.
  auto rank = [](const std::string& a) {
    if (a.starts_with("192.168.")) return 0;
    if (a.starts_with("10.")) return 1;
    if (a.find(':') == std::string::npos) return 2;
    return 3;
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](const std::string& x, const std::string& y) { return rank(x) < rank(y); });
  return out;
}

std::vector<std::string> private_addresses() { return private_of(interface_addresses()); }
