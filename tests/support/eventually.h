#pragma once
// Waiting in a test for what another thread makes true, with a bound so
// generous that only a fault reaches it on a slow machine.
#include <chrono>
#include <thread>

// Looks every millisecond, for at most 10 s, until `pred` holds; false when
// it never did.
template <class Pred>
bool eventually(Pred pred) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}
