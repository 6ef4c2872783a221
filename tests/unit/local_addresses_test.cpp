// Which addresses count as a private network's: the phone page listens on
// those by default, so a public or loopback address must never pass.
#include "net/local_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(LocalAddresses, PrivateNetworksOnly) {
  const struct {
    const char* address;
    bool is_private;
  } cases[] = {
      {"10.0.0.1", true},
      {"10.255.255.255", true},
      {"172.16.0.1", true},
      {"172.31.255.254", true},
      {"192.168.1.20", true},
      {"fd12:3456:789a::1", true},
      {"FD00::1", true},
      // Just outside the ranges.
      {"172.15.255.255", false},
      {"172.32.0.1", false},
      {"192.169.0.1", false},
      {"11.0.0.1", false},
      {"fc00::1", false},
      {"fe80::1", false},
      // Loopback, public, "fd::1" (00fd), and what is no address at all.
      {"127.0.0.1", false},
      {"::1", false},
      {"8.8.8.8", false},
      {"2001:db8::1", false},
      {"fd::1", false},
      {"", false},
      {"10.0.0", false},
      {"10.0.0.1.2", false},
      {"10.0.0.256", false},
      {"10.0.0.01x", false},
      {"fd12", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_private_address(c.address), c.is_private) << c.address;
}

TEST(LocalAddresses, PrivateOnesAreAmongTheInterfaces) {
  const std::vector<std::string> all = interface_addresses();
  // Every machine has loopback, which is never offered.
  EXPECT_NE(std::find(all.begin(), all.end(), "127.0.0.1"), all.end());
  const std::vector<std::string> chosen = private_addresses();
  for (const std::string& a : chosen) {
    EXPECT_TRUE(is_private_address(a)) << a;
    EXPECT_NE(std::find(all.begin(), all.end(), a), all.end()) << a;
  }
}

TEST(LocalAddresses, AHomeNetworkComesBeforeABridge) {
  EXPECT_EQ(private_of({"127.0.0.1", "172.17.0.1", "fd00::5", "8.8.8.8", "10.1.2.3", "192.168.1.20",
                        "172.17.0.1", "192.168.2.1", "::1"}),
            (std::vector<std::string>{"192.168.1.20", "192.168.2.1", "10.1.2.3", "172.17.0.1",
                                      "fd00::5"}));
  EXPECT_EQ(private_of({"127.0.0.1", "203.0.113.9"}), std::vector<std::string>{});
}

}  // namespace
