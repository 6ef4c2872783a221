#pragma once
// The machine's own network addresses, and which of them lie in a private
// network: the phone page listens there by default, never on a public
// address and not on loopback.
#include <string>
#include <string_view>
#include <vector>

// Whether `address`, an IPv4 or IPv6 literal, is in a private network:
// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 or the unique local fd00::/8.
// Anything else (public, loopback, link-local, not an address) is not.
bool is_private_address(std::string_view address);

// The addresses of the machine's interfaces that are up, as literals
// (platform part; IPv6 ones without a zone).
std::vector<std::string> interface_addresses();

// The private ones of `addresses`, each once: 192.168/16 first, then 10/8,
// then 172.16/12 (container bridges), then IPv6, each group in the order
// given. The first is the one the phone page shows.
std::vector<std::string> private_of(const std::vector<std::string>& addresses);

// private_of(interface_addresses()).
std::vector<std::string> private_addresses();
