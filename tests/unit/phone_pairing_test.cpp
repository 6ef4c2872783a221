// Pairing phones: which codes pair and which are refused (and why) on a
// clock of the test's own, the lock after a burst of guesses and its end,
// the names phones are stored under, and the store file: hashes only,
// owner-only, shared with another process that forgets phones meanwhile.
#include "remote/phone_pairing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/digest.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;
using Kind = PairOutcome::Kind;

namespace {

// Turns a kind into a word so that a failed comparison prints something readable. The switch has
// no default, which lets a compiler warn when a new kind is not handled here.
const char* kind_name(Kind k) {
  switch (k) {
    case Kind::paired:
      return "paired";
    case Kind::wrong_code:
      return "wrong_code";
    case Kind::expired_code:
      return "expired_code";
    case Kind::reused_code:
      return "reused_code";
    case Kind::locked:
      return "locked";
    case Kind::bad_name:
      return "bad_name";
    case Kind::store_failed:
      return "store_failed";
  }
  return "?";
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Masking leaves the nine read, write and execute bits, so a set-group-id bit inherited from a
// parent folder does not upset the comparison. A link is followed to its target.
fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

// A clock that moves only when the test says so (from any thread).
struct FakeClock {
  // Atomic because server threads read the time while the main thread moves it. Starting at one
  // hour keeps a default-constructed time point well in the past instead of equal to now.
  std::atomic<steady_clock::time_point> at{steady_clock::time_point{} + std::chrono::hours(1)};
  steady_clock::time_point now() const { return at; }
  void advance(steady_clock::duration d) { at = at.load() + d; }
  PhonePairing::Clock clock() {
    // The returned function points back at this clock, so the clock must outlive each PhonePairing
    // that uses it.
    return [this] { return now(); };
  }
};

class PhonePairingTest : public testing::Test {
 protected:
  TempDir dir{"meru-phones"};
  FakeClock clock;
  // Built from dir, so it has to be declared after it. The phone folder does not exist yet:
  // pairing the first phone must create it, and a test below checks the mode it gets.
  fs::path store = dir.path / "phone" / "phones.txt";

  // Each call gives a separate object on the same store file, with no state in memory shared
  // between them.
  PhonePairing make() { return PhonePairing(store, clock.clock()); }

  // Pairs a phone under `name` with a fresh standing code; fails the test
  // unless it pairs.
  PairOutcome pair_phone(PhonePairing& p, const std::string& name) {
    // The call to code() returns the standing code or makes one, and pairing uses it up, so the
    // next call here gets a new one. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    const PairOutcome got = p.pair(p.code().first.code, name);
    EXPECT_EQ(kind_name(got.kind), std::string("paired")) << name;
    return got;
  }
};

// One step of a pairing script. What a `pair` step sends: "shown" is the
// code the last `code` step showed, "before" the one shown before it,
// "wrong" a code of six digits that none of them is; anything else is sent
// as it is written.
struct Step {
  enum Op { code, pair, wait } op = code;
  const char* send = "";  // pair
  Kind want = Kind::paired;
  long retry_after = 0;  // pair answered locked: the seconds it says
  bool made_new = true;  // code: a new one (to be announced) or the standing one
  long wait_s = 0;       // wait
};

// With false the step expects the code that already stands; the runner then adds nothing to its
// list of shown codes.
Step show_code(bool made_new = true) {
  Step s;
  s.made_new = made_new;
  return s;
}
Step send(const char* what, Kind want, long retry_after = 0) {
  Step s;
  s.op = Step::pair;
  s.send = what;
  s.want = want;
  s.retry_after = retry_after;
  return s;
}
Step wait(long seconds) {
  Step s;
  s.op = Step::wait;
  s.wait_s = seconds;
  return s;
}

struct Script {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(PhonePairingTest, CodesPairOnceWithinTheirTimeAndBurstsOfGuessesLockPairing) {
  // Four wrong codes, then `last`.
  const auto wrong4_then = [](Step last) {
    // The last step need not be a guess: one script ends the four with a wait of 60 seconds.
    return std::vector<Step>{send("wrong", Kind::wrong_code), send("wrong", Kind::wrong_code),
                             send("wrong", Kind::wrong_code), send("wrong", Kind::wrong_code),
                             last};
  };
  // Five: the fifth answered as `last`.
  const auto wrong5 = [&](Kind last) {
    // The fifth wrong code starts the lock and is itself answered as locked, with the full 60
    // seconds still to go.
    return wrong4_then(send("wrong", last, last == Kind::locked ? 60 : 0));
  };
  // The first list is taken by value and extended, so calls can be nested to join several parts
  // into one script.
  const auto then = [](std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Times are easiest to follow from a script's start. A code made at 10 s under a lock that ends
  // at 60 s gets its two minutes from that end, so it runs out at 180 s and is still good at 179
  // s. In the spread-out script, four guesses at 0 s are a full minute old when four more come at
  // 60 s, so the count never reaches five.
  const Script scripts[] = {
      {"the code shown pairs", {show_code(), send("shown", Kind::paired)}},
      {"the code stands until it is used",
       {show_code(), wait(30), show_code(false), send("shown", Kind::paired)}},
      {"one second before its end it still pairs",
       {show_code(), wait(119), send("shown", Kind::paired)}},
      {"at the end of its two minutes it is expired, and a new one is made",
       {show_code(), wait(120), send("shown", Kind::expired_code), show_code(),
        send("before", Kind::expired_code), send("shown", Kind::paired)}},
      {"a used code is refused as reused, and the next code is new",
       {show_code(), send("shown", Kind::paired), send("shown", Kind::reused_code), show_code(),
        send("before", Kind::reused_code), send("shown", Kind::paired),
        send("before", Kind::reused_code)}},
      {"no code shown yet: any code is wrong", {send("123456", Kind::wrong_code)}},
      {"codes of the wrong shape are wrong",
       {show_code(), send("", Kind::wrong_code), send("12345", Kind::wrong_code),
        send("1234567", Kind::wrong_code), send("12a456", Kind::wrong_code),
        send("shown", Kind::paired)}},
      {"four wrong codes do not lock: the code still pairs",
       then({show_code()}, wrong4_then(send("shown", Kind::paired)))},
      {"five wrong codes within a minute lock pairing; the code shown is refused meanwhile",
       then(then({show_code()}, wrong5(Kind::locked)),
            {send("shown", Kind::locked, 60), wait(59), send("wrong", Kind::locked, 1),
             send("shown", Kind::locked, 1)})},
      {"after the lock the old code is expired and a new one pairs",
       then(then({show_code()}, wrong5(Kind::locked)),
            {wait(60), send("shown", Kind::expired_code), show_code(),
             send("before", Kind::expired_code), send("shown", Kind::paired)})},
      {"a code made during the lock is refused until the lock ends, then pairs for two minutes",
       then(then({show_code()}, wrong5(Kind::locked)),
            {wait(10), show_code(), send("shown", Kind::locked, 50), wait(50 + 119),
             send("shown", Kind::paired)})},
      {"a code made during the lock expires two minutes after the lock's end",
       then(then({show_code()}, wrong5(Kind::locked)),
            {show_code(), wait(60 + 120), send("shown", Kind::expired_code)})},
      {"wrong codes spread over more than a minute never lock",
       then(then({show_code()}, wrong4_then(wait(60))), wrong4_then(send("shown", Kind::paired)))},
      {"after a lock the count of wrong codes starts afresh",
       then(then({show_code()}, wrong5(Kind::locked)),
            then({wait(60), show_code()}, wrong4_then(send("shown", Kind::paired))))},
      {"reused and expired codes are no guesses: they never lock",
       {show_code(), send("shown", Kind::paired), send("shown", Kind::reused_code),
        send("shown", Kind::reused_code), send("shown", Kind::reused_code),
        send("shown", Kind::reused_code), send("shown", Kind::reused_code), show_code(),
        send("shown", Kind::paired)}},
      {"a second burst locks again",
       then(then(then({show_code()}, wrong5(Kind::locked)), {wait(60), show_code()}),
            wrong5(Kind::locked))},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    // A folder, clock and pairing object of its own for each script, so no lock, spent code or
    // stored phone carries over into the next.
    TempDir here{"meru-phones"};
    FakeClock c;
    PhonePairing p(here.path / "phones.txt", c.clock());
    // Holds the newly made codes only, oldest first. The last entry is therefore the code "shown"
    // means, and the one before it is "before".
    std::vector<std::string> shown;
    int phones = 0;
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      const Step& step = s.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      switch (step.op) {
        case Step::code: {
          const auto [code, made_new] = p.code();
          // A standing code returned again must say it is not new, and a replacement must say it
          // is.
          EXPECT_EQ(made_new, step.made_new);
          EXPECT_TRUE(std::regex_match(code.code, std::regex("[0-9]{6}"))) << code.code;
          if (made_new) shown.push_back(code.code);
          break;
        }
        case Step::wait:
          c.advance(seconds(step.wait_s));
          break;
        case Step::pair: {
          std::string what = step.send;
          if (what == "shown") {
            ASSERT_FALSE(shown.empty());
            what = shown.back();
          } else if (what == "before") {
            ASSERT_GE(shown.size(), 2u);
            what = shown[shown.size() - 2];
          } else if (what == "wrong") {
            what = "000000";
            // Steps through 000000, 100001, 200002 and so on until the value is not a code already
            // shown. A spent code would be answered as reused or expired and would not count as a
            // guess. The value keeps six digits up to 900009, far more steps than the few codes a
            // script shows can need.
            while (std::find(shown.begin(), shown.end(), what) != shown.end())
              what = std::to_string(std::stoi(what) + 100001);
          }
          const PairOutcome got = p.pair(what, "phone");
          EXPECT_STREQ(kind_name(got.kind), kind_name(step.want)) << "sent " << what;
          // Zero is expected for each answer other than locked, as the steps leave the field at
          // its default.
          EXPECT_EQ(got.retry_after.count(), step.retry_after);
          if (got.kind == Kind::paired) ++phones;
          // A token comes with a successful pairing and with no other answer.
          EXPECT_EQ(got.token.empty(), got.kind != Kind::paired);
          // The separate question about the lock must agree with the answer just given, down to
          // the second, and read zero when pairing is open.
          EXPECT_EQ(p.locked_for().count(), got.kind == Kind::locked ? step.retry_after : 0);
          break;
        }
      }
    }
    // All the pairings in a script send the same name, so this also shows that a taken name adds a
    // phone and does not replace the earlier one.
    EXPECT_EQ(p.phones().size(), static_cast<std::size_t>(phones));
  }
}

TEST_F(PhonePairingTest, TheStandingCodeIsShownWithoutMakingOne) {
  PhonePairing p = make();
  EXPECT_FALSE(p.standing_code()) << "no code before one is asked for";
  const PairingCode first = p.code().first;
  ASSERT_TRUE(p.standing_code());
  // Asking for the standing code neither replaces it nor uses it up.
  EXPECT_EQ(p.standing_code()->code, first.code);
  EXPECT_EQ(first.expires, clock.now() + seconds(120));
  // Exactly at its expiry time the code has already ended: the last moment does not belong to it.
  clock.advance(seconds(120));
  EXPECT_FALSE(p.standing_code()) << "an expired code is not shown";
  const PairingCode second = p.code().first;
  EXPECT_NE(second.code, first.code) << "a new code is never a spent one";
  ASSERT_EQ(p.pair(second.code, "phone").kind, Kind::paired);
  EXPECT_FALSE(p.standing_code()) << "a used code is not shown";
}

struct NameCase {
  const char* name;
  std::vector<std::string> earlier;  // phones paired before, by these names
  std::string sent;
  std::optional<std::string> stored;  // none: refused as bad_name
};

TEST_F(PhonePairingTest, NamesAreTrimmedBoundedCleanedAndMadeUnique) {
  std::string forty_one;
  for (int i = 0; i < 41; ++i) forty_one += "手";
  // The character takes three bytes in UTF-8, so 41 of them are 123 bytes and the first 120 are
  // exactly forty. A limit counted in bytes would cut after the thirteenth and leave a broken one
  // behind.
  const std::string forty = forty_one.substr(0, 40 * 3);
  // Order matters in the cleaning. Thirty-nine letters, a blank and a "b" make 41 characters; the
  // cut to forty leaves the blank last, so blanks must be trimmed after the cut too. From an
  // escape sequence only the control byte goes, and its printable rest "[2J" stays in the name.
  const NameCase cases[] = {
      {"as sent", {}, "Ann's Pixel 8", "Ann's Pixel 8"},
      {"blanks at either end go", {}, "  Ann  ", "Ann"},
      {"full-width blanks too", {}, "\u3000小明的手機\u3000", "小明的手機"},
      {"a run of blanks is one", {}, "Ann \u3000  phone", "Ann phone"},
      {"tabs and line breaks are blanks", {}, "Ann\t\r\nphone\n", "Ann phone"},
      {"control and direction marks go", {}, "\x1b[2JAnn\u202e\u2066x\x7f", "[2JAnnx"},
      {"cut to forty characters, never inside one", {}, forty_one, forty},
      {"a cut leaves no blank at the end", {}, std::string(39, 'a') + " b", std::string(39, 'a')},
      {"a name taken is numbered", {"Ann"}, "Ann", "Ann 2"},
      {"and numbered on", {"Ann", "Ann 2"}, " Ann ", "Ann 3"},
      {"a number may be taken already", {"Ann", "Ann 3"}, "Ann", "Ann 2"},
      {"\"all\" names every phone, so no phone is called so", {}, "all", "all 2"},
      {"other cases of all are names", {}, "All", "All"},
      {"empty", {}, "", std::nullopt},
      {"only blanks", {}, " \u3000\t", std::nullopt},
      {"only control marks", {}, "\x01\x02", std::nullopt},
      {"not UTF-8", {}, "Ann\xff", std::nullopt},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here{"meru-phones"};
    PhonePairing p(here.path / "phones.txt", clock.clock());
    // These go into the same store first, so that the name sent can clash. With "Ann" and "Ann 3"
    // taken, the lowest free number is 2.
    for (const std::string& n : c.earlier) pair_phone(p, n);
    const PairingCode code = p.code().first;
    const PairOutcome got = p.pair(code.code, c.sent);
    if (!c.stored) {
      EXPECT_STREQ(kind_name(got.kind), "bad_name");
      // The same code is sent again with a good name: a refusal for the name must leave the code
      // standing, or the user would need a new one after a typing slip.
      EXPECT_EQ(p.pair(code.code, "phone").kind, Kind::paired) << "a bad name uses no code";
      continue;
    }
    ASSERT_STREQ(kind_name(got.kind), "paired");
    EXPECT_EQ(got.name, *c.stored);
    ASSERT_EQ(p.phones().size(), c.earlier.size() + 1);
    // New phones are added at the end, so the last entry is the one just paired.
    EXPECT_EQ(p.phones().back().name, *c.stored);
    // The name reads back the same after a restart.
    EXPECT_EQ(PhonePairing(here.path / "phones.txt").phones().back().name, *c.stored);
  }
}

TEST_F(PhonePairingTest, TokensNameTheirPhoneAndNothingElseDoes) {
  PhonePairing p = make();
  const PairOutcome ann = pair_phone(p, "Ann");
  const PairOutcome bob = pair_phone(p, "Bob");
  // Forty-three characters of the URL-safe base64 alphabet, the length that 32 bytes take without
  // padding.
  EXPECT_TRUE(std::regex_match(ann.token, std::regex("[A-Za-z0-9_-]{43}"))) << ann.token;
  EXPECT_NE(ann.token, bob.token);
  // The changed token swaps its last character for "A", or for "B" if it was "A" already, so it
  // differs whatever the token is. The swap may touch only bits that base64 decoding drops, so the
  // lookup must go by the token's text. The hash case shows that a line read from the store cannot
  // be used as a token.
  struct {
    const char* name;
    std::string token;
    std::optional<std::string> phone;
  } const cases[] = {
      {"Ann's token", ann.token, "Ann"},
      {"Bob's token", bob.token, "Bob"},
      {"empty", "", std::nullopt},
      {"one character off", ann.token.substr(0, 42) + (ann.token[42] == 'A' ? "B" : "A"),
       std::nullopt},
      {"a prefix", ann.token.substr(0, 20), std::nullopt},
      {"the stored hash itself", hex(sha256(ann.token)), std::nullopt},
      {"far too long", std::string(100000, 'A'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(p.phone_of(c.token), c.phone);
  }
  // A restart keeps the phones paired.
  EXPECT_EQ(PhonePairing(store).phone_of(bob.token), "Bob");
}

TEST_F(PhonePairingTest, TheStoreHoldsHashesOnlyInAnOwnerOnlyFileAndFolder) {
  PhonePairing p = make();
  EXPECT_FALSE(fs::exists(store)) << "nothing is written before a phone pairs";
  const PairOutcome ann = pair_phone(p, "Ann");
  const PairOutcome bob = pair_phone(p, "Bob");
  const std::string text = read(store);
  for (const PairOutcome* o : {&ann, &bob}) {
    EXPECT_EQ(text.find(o->token), std::string::npos) << "a token is on disk";
    // The tab after the hash ties it to the first field of a line.
    EXPECT_NE(text.find(hex(sha256(o->token)) + "\t"), std::string::npos);
  }
  // One phone to a line: 64 hex digits of hash, the time of pairing, then the name, with tabs
  // between them. A change to this layout would leave phones in existing stores unreadable.
  const std::regex line("[0-9a-f]{64}\t\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\t(Ann|Bob)");
  int phone_lines = 0;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    // Lines that start with # are remarks in the file and do not count as phones.
    if (l.starts_with("#")) continue;
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    ++phone_lines;
  }
  EXPECT_EQ(phone_lines, 2);
  // Nineteen characters is a date and time to the second, such as 2027-01-01T10:00:00, without a
  // zone.
  EXPECT_EQ(p.phones()[0].paired_at.size(), 19u);
  EXPECT_EQ(mode_of(store), fs::perms::owner_read | fs::perms::owner_write);
  // The folder counts as well as the file: whoever can write to a folder can replace the files in
  // it.
  EXPECT_EQ(mode_of(store.parent_path()), fs::perms::owner_all);
  // Rewritten whole each time: nothing is left beside it.
  ASSERT_TRUE(p.forget("Ann"));
  // Forgetting Ann has just rewritten the store, so a temporary file left behind would show up in
  // this listing.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(store.parent_path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"phones.txt"});
  // The mode is checked again after the rewrite, since a file put in the old one's place brings
  // its own permissions.
  EXPECT_EQ(mode_of(store), fs::perms::owner_read | fs::perms::owner_write);
}

struct ForgetCase {
  const char* name;
  std::string forget;
  Status::Kind status;
  std::vector<std::string> left;
};

TEST_F(PhonePairingTest, ForgetRemovesOnePhoneOrAllAndSaysWhenThereIsNone) {
  // The name given is trimmed as at pairing, full-width blanks included, and then has to match
  // whole and in the same case. "all" clears the list, which is why no phone can be stored under
  // that word.
  const ForgetCase cases[] = {
      {"one by name", "Bob", Status::Kind::ok, {"Ann", "Cy"}},
      {"the name trimmed as names are", " Bob\u3000", Status::Kind::ok, {"Ann", "Cy"}},
      {"all", "all", Status::Kind::ok, {}},
      {"an unknown name", "Dan", Status::Kind::not_found, {"Ann", "Bob", "Cy"}},
      {"names are matched whole", "Bo", Status::Kind::not_found, {"Ann", "Bob", "Cy"}},
      {"and exactly", "bob", Status::Kind::not_found, {"Ann", "Bob", "Cy"}},
      {"an empty name", "", Status::Kind::not_found, {"Ann", "Bob", "Cy"}},
  };
  for (const ForgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir here{"meru-phones"};
    const fs::path file = here.path / "phones.txt";
    PhonePairing p(file, clock.clock());
    std::vector<std::string> tokens;
    for (const char* n : {"Ann", "Bob", "Cy"}) tokens.push_back(pair_phone(p, n).token);
    const Status s = p.forget(c.forget);
    EXPECT_EQ(s.kind, c.status) << s.message;
    if (!s) {
      // The message has to repeat the name asked for, so the user can see what was not found.
      EXPECT_NE(s.message.find(c.forget), std::string::npos) << s.message;
    }
    std::vector<std::string> left;
    // Read through a new object, so the result is what reached the file and not what p remembers.
    for (const PairedPhone& ph : PhonePairing(file).phones()) left.push_back(ph.name);
    EXPECT_EQ(left, c.left);
    // Exactly the phones left are let in.
    int let_in = 0;
    // Each token that still finds a phone adds one. Asking p itself shows that the object which
    // did the forgetting stops accepting the tokens too.
    for (const std::string& t : tokens) let_in += p.phone_of(t).has_value();
    EXPECT_EQ(let_in, static_cast<int>(c.left.size()));
  }
  // Nothing paired: forgetting all is fine and writes nothing.
  PhonePairing none = make();
  // Forgetting all succeeds on an empty list, while a name that is not there is an error even
  // then. Neither creates the file.
  EXPECT_TRUE(none.forget("all"));
  EXPECT_FALSE(fs::exists(store));
  EXPECT_EQ(none.forget("Ann").kind, Status::Kind::not_found);
}

TEST_F(PhonePairingTest, AnotherProcessForgettingPhonesIsSeenAtOnce) {
  // MERU running, and `meru --phones forget` beside it: two of these on one
  // file, as two processes have.
  PhonePairing meru = make();
  const PairOutcome ann = pair_phone(meru, "Ann");
  const PairOutcome bob = pair_phone(meru, "Bob");
  // Opened after both pairings, so it learns of Ann and Bob from the file.
  PhonePairing cli(store);
  ASSERT_EQ(cli.phones().size(), 2u);
  ASSERT_TRUE(cli.forget("Ann"));
  // The first object paired Ann itself, so a lookup answered from its memory would still let her
  // in. It has to notice that the file has changed.
  EXPECT_EQ(meru.phone_of(ann.token), std::nullopt) << "a forgotten phone still gets in";
  EXPECT_EQ(meru.phone_of(bob.token), "Bob");
  // A phone paired afterwards does not bring the forgotten one back.
  const PairOutcome cy = pair_phone(meru, "Cy");
  std::vector<std::string> names;
  for (const PairedPhone& ph : cli.phones()) names.push_back(ph.name);
  // Pairing Cy rewrites the whole file, so it must start from the phones now on disk. Starting
  // from the list in memory would write Ann back.
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Cy"}));
  EXPECT_EQ(cli.phone_of(cy.token), "Cy");
  // Forgetting all, then the file taken away by hand: no phone gets in.
  ASSERT_TRUE(cli.forget("all"));
  EXPECT_EQ(meru.phone_of(bob.token), std::nullopt);
  EXPECT_EQ(meru.phone_of(cy.token), std::nullopt);
  const PairOutcome dan = pair_phone(meru, "Dan");
  fs::remove(store);
  // A missing file means no phones, even for the object that paired Dan a moment ago.
  EXPECT_EQ(meru.phone_of(dan.token), std::nullopt);
  EXPECT_TRUE(meru.phones().empty());
}

TEST_F(PhonePairingTest, AStoreOthersCouldHaveWrittenVouchesForNoPhone) {
  PhonePairing p = make();
  const PairOutcome ann = pair_phone(p, "Ann");
  // Each case damages the store in one way and then undoes it. All three work on the same store,
  // so a mend that left anything behind would spoil the next case.
  struct {
    const char* name;
    std::function<void()> spoil, mend;
  } const cases[] = {
      {"the file writable by others",
       [&] { fs::permissions(store, fs::perms::others_write, fs::perm_options::add); },
       [&] { fs::permissions(store, fs::perms::others_write, fs::perm_options::remove); }},
      {"the folder writable by others",
       [&] {
         fs::permissions(store.parent_path(), fs::perms::others_write, fs::perm_options::add);
       },
       [&] {
         fs::permissions(store.parent_path(), fs::perms::others_write, fs::perm_options::remove);
       }},
      {"a link in the file's place",
       [&] {
         // The link leads to the genuine file, with its contents and owner-only mode unchanged, so
         // the link itself is the sole reason for the refusal.
         fs::rename(store, dir.path / "elsewhere.txt");
         fs::create_symlink(dir.path / "elsewhere.txt", store);
       },
       [&] {
         // Removing the path deletes the link and not its target, which leaves the name free for
         // the real file to move back.
         fs::remove(store);
         fs::rename(dir.path / "elsewhere.txt", store);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    EXPECT_EQ(p.phone_of(ann.token), std::nullopt);
    // The lookup above can only say that no phone was found; the status is where the reason is
    // told, and it names the file.
    EXPECT_FALSE(p.store_status());
    EXPECT_NE(p.store_status().message.find("phones.txt"), std::string::npos)
        << p.store_status().message;
    EXPECT_TRUE(p.phones().empty());
    // Although no phones are listed, forgetting all must fail here: success would claim a change
    // to a store that was not touched.
    EXPECT_FALSE(p.forget("all"));
    const PairingCode code = p.code().first;
    // The code is right, but the new phone cannot be saved. Pairing must report that and hand out
    // nothing that would stop working later.
    EXPECT_STREQ(kind_name(p.pair(code.code, "Eve").kind), "store_failed");
    c.mend();
    EXPECT_EQ(p.phone_of(ann.token), "Ann") << "the mended store is read again";
    EXPECT_TRUE(p.store_status());
    // The clock has not moved, so the same code is still within its time and pairs once the store
    // can be written.
    EXPECT_EQ(p.pair(code.code, "Bob").kind, Kind::paired) << "the code was not used up";
  }
}

TEST_F(PhonePairingTest, LinesMeruWouldNotWritePairNothing) {
  fs::create_directories(store.parent_path());
  const std::string token = "a-token-of-a-phone-paired-earlier-0123456789";
  const std::string hash = hex(sha256(token));
  // Only the first entry is valid, and its Windows line ending must not become part of the name.
  // The others have no hash, a hash one digit short, no name, and a name with leading blanks that
  // trimming would never have stored. The last two repeat the good hash, so accepting either would
  // change the count or the name found below.
  std::ofstream(store, std::ios::binary) << "# a comment\n"
                                         << hash << "\t2027-01-01T10:00:00\tAnn\r\n"
                                         << "\n"
                                         << "NOTAHASH\t2027-01-01T10:00:00\tEve\n"
                                         << hash.substr(0, 63) << "\t2027-01-01T10:00:00\tEve\n"
                                         << hash << "\t2027-01-01T10:00:00\n"
                                         << hash << "\t2027-01-01T10:00:00\t  Eve\n";
  // The stream creates the file with a mode that depends on the umask. Setting it here keeps the
  // permission checks from deciding this test.
  fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
  PhonePairing p = make();
  ASSERT_EQ(p.phones().size(), 1u);
  EXPECT_EQ(p.phones()[0].name, "Ann");
  EXPECT_EQ(p.phones()[0].paired_at, "2027-01-01T10:00:00");
  EXPECT_EQ(p.phone_of(token), "Ann");
}

TEST_F(PhonePairingTest, ServerThreadsAskWhileTheMainThreadPairs) {
  // The server's threads look tokens up and try codes while the main
  // thread makes codes and pairs: every phone paired is let in at once and
  // the guesses never pair (the sanitizer build sees any unguarded state).
  PhonePairing p = make();
  const PairOutcome first = pair_phone(p, "first");
  std::atomic<bool> done{false};
  std::atomic<int> missed{0}, paired_by_guess{0};
  std::vector<std::thread> server;
  for (int t = 0; t < 4; ++t)
    server.emplace_back([&, t] {
      while (!done) {
        // Adding to an atomic is one step, so four threads can count into the same total without
        // losing any.
        missed += !p.phone_of(first.token);
        // Odd threads send a code of the right shape and even ones a code that cannot be valid.
        // Both count as wrong codes, so pairing will often be locked while the main thread works.
        paired_by_guess += p.pair(t % 2 ? "999999" : "x", "guess").kind == Kind::paired;
        (void)p.phones();
        std::this_thread::yield();
      }
    });
  std::vector<PairOutcome> later;
  for (int i = 0; i < 20; ++i) {
    // Guesses may lock pairing meanwhile: the main thread waits it out on
    // the test's clock.
    PairOutcome o = p.pair(p.code().first.code, "phone");
    // A loop and not a single retry, because the threads can lock pairing again before the next
    // attempt. The lock also ends the old code, so each attempt asks for the code anew.
    while (o.kind == Kind::locked) {
      clock.advance(o.retry_after);
      o = p.pair(p.code().first.code, "phone");
    }
    ASSERT_EQ(o.kind, Kind::paired);
    // The token must work as soon as pairing returns, under the name the answer gave, which may
    // have been numbered.
    EXPECT_EQ(p.phone_of(o.token), o.name);
    later.push_back(o);
  }
  // The threads stop and are joined before the totals are read, so no guess is still under way
  // when they are checked.
  done = true;
  for (std::thread& th : server) th.join();
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(paired_by_guess, 0);
  // The phone named "first" and the twenty from the loop.
  EXPECT_EQ(p.phones().size(), 21u);
  // The first of the twenty keeps the plain name and the next becomes "phone 2", so the last one
  // ends with 20.
  EXPECT_EQ(later.back().name, "phone 20");
}

TEST(PhoneCheckCode, FourDigitsThatDependOnTheKeyAndTheCode) {
  // Stands in for a key with its 32 raw bytes; the check code treats the key as plain bytes.
  const std::string key = sha256("a public key");
  const std::string other_key = sha256("another public key");
  const std::string c = PhonePairing::check_code(key, "123456");
  EXPECT_TRUE(std::regex_match(c, std::regex("[0-9]{4}"))) << c;
  EXPECT_EQ(PhonePairing::check_code(key, "123456"), c) << "both screens compute the same";
  // Its definition, as a phone's page computes it: the first four bytes of
  // the SHA-256 of key and code, big-endian, modulo 10000.
  const std::string h = sha256(key + "123456");
  // Going through unsigned char keeps a byte of 0x80 or more from turning negative and setting the
  // higher bits. As an example, bytes 00 01 e2 40 give 123456, and the code is 3456.
  const unsigned v = static_cast<unsigned char>(h[0]) << 24 |
                     static_cast<unsigned char>(h[1]) << 16 |
                     static_cast<unsigned char>(h[2]) << 8 | static_cast<unsigned char>(h[3]);
  char want[8];
  // Padding keeps four digits for small remainders: 42 is shown as 0042.
  std::snprintf(want, sizeof want, "%04u", v % 10000);
  EXPECT_EQ(c, want);
  // Another key or another code gives other digits (for these inputs; a
  // four-digit code collides one time in ten thousand).
  int same = 0;
  for (int i = 0; i < 50; ++i) {
    const std::string code = std::to_string(100000 + i);
    same += PhonePairing::check_code(key, code) == PhonePairing::check_code(other_key, code);
  }
  // One match by chance is allowed. Fifty tries at one in ten thousand make even that unlikely,
  // while a check code that ignored the key would match all fifty times.
  EXPECT_LE(same, 1);
}

}  // namespace
