#pragma once
// meru --phones: the phones paired with this user's MERU (the store in the
// user's folder, remote/phone_pairing.h), and forgetting them. A running
// MERU refuses a forgotten phone at its next request.
#include <string>
#include <vector>

#include "remote/phone_pairing.h"

// The listing: a heading and one line a phone (its name, when it was
// paired), or the one line that says there is none.
std::string phones_list_text(const std::vector<PairedPhone>& phones);

// With `forget` empty, prints the listing; else forgets the phone of that
// name, or every phone ("all"), and says so. Returns the exit status: 0, or
// 1 when no phone has that name, the environment names no user folder, or
// the store cannot be read or written (one line saying why).
int run_phones(const std::string& forget);
