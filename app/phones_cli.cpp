/*
 * Lists the paired phones, or forgets one or all of them, through the store in the user's folder.
 * run_phones checks the folder and the store's status before it uses the list, and each of its
 * paths ends in one logged message and an exit status.
 */
#include "app/phones_cli.h"

#include <optional>

#include "base/chinese_text.h"
#include "base/console_text.h"
#include "base/log.h"

std::string phones_list_text(const std::vector<PairedPhone>& phones) {
  if (phones.empty()) return phones_none_text();
  std::string text = phones_heading_text(phones.size());
  for (const PairedPhone& p : phones) {
    text += '\n';
    text += phone_line_text(visible_text(p.name), visible_text(p.paired_at));
  }
  return text;
}

int run_phones(const std::string& forget) {
  const std::optional<std::filesystem::path> folder = phone_folder();
  if (!folder) {
    log_line(phones_no_folder_text());
    return 1;
  }
  PhonePairing pairing(*folder / kPhonesFile);
  if (Status s = pairing.store_status(); !s) {
    log_line(chinese_problem(s.message));
    return 1;
  }
  if (forget.empty()) {
    log_line(phones_list_text(pairing.phones()));
    return 0;
  }
  // Counted before forget changes the list, since the message for all phones reports how many
  // there were.
  const std::size_t before = pairing.phones().size();
  const Status s = pairing.forget(forget);
  // Tested ahead of the general failure, so an unknown name gets its own message.
  if (s.kind == Status::Kind::not_found) {
    log_line(phone_unknown_text(visible_text(forget)));
    return 1;
  }
  if (!s) {
    log_line(chinese_problem(s.message));
    return 1;
  }
  if (forget != kAllPhones)
    log_line(phone_forgotten_text(visible_text(forget)));
  else
    log_line(before == 0 ? phones_none_text() : phones_all_forgotten_text(before));
  return 0;
}
