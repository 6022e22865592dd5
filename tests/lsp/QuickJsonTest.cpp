/*
 * Holds quickParse to one rule: it may give up on a text, but what it accepts must be what
 * nlohmann-json reads from the same text. A table of cases also fixes which texts it takes, while
 * changed copies of one message search for disagreements that the table does not list. Both go
 * through expectAgrees, which compares the values as text written by typed().
 */
#include "lsp/QuickJson.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvalin::lsp {
namespace {

using Json = nlohmann::json;

/// The value with the type of every number spelled out, so that 1 read as
/// unsigned and 1 read as signed differ.
std::string typed(const Json& j) {
  // Comparing the values directly would not do, since nlohmann-json treats a signed and an
  // unsigned 1 as equal. The array [1,-2] becomes "[u1,i-2,]"; the trailing comma does no harm
  // because both sides are written the same way.
  switch (j.type()) {
    case Json::value_t::object: {
      std::string out = "{";
      // Objects iterate in key order, so the order of names in the text does not matter.
      for (auto it = j.begin(); it != j.end(); ++it) out += Json(it.key()).dump() + ":" + typed(it.value()) + ",";
      return out + "}";
    }
    case Json::value_t::array: {
      std::string out = "[";
      for (const Json& v : j) out += typed(v) + ",";
      return out + "]";
    }
    case Json::value_t::number_integer: return "i" + j.dump();
    case Json::value_t::number_unsigned: return "u" + j.dump();
    case Json::value_t::number_float: return "f" + j.dump();
    default: return j.dump();
  }
}

/// Whatever the quick reader accepts, nlohmann-json reads as the same value.
void expectAgrees(const std::string& text) {
  Json quick;
  // Giving up passes here, so a reader that refused everything would pass too; the table in the
  // next test guards against that.
  if (!quickParse(text, quick)) return;
  // The false turns exceptions off: invalid text gives a discarded value, which the next line
  // reports along with the text.
  Json full = Json::parse(text, nullptr, false);
  ASSERT_FALSE(full.is_discarded()) << "accepted what is not JSON: " << text;
  EXPECT_EQ(typed(quick), typed(full)) << text;
}

struct QuickCase {
  const char* name;
  std::string text;
  bool quick;  // whether the quick reader takes it (else nlohmann-json decides)
};

TEST(QuickJson, ReadsWhatNlohmannReads) {
  // A false does not mean that the text is invalid: 400 nested arrays are proper JSON and are
  // still left to nlohmann-json.
  const QuickCase cases[] = {
      {"a didChange", R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)"
                      R"({"uri":"file:///ws/a.orvalin","version":7},"contentChanges":[{"text":"mission M {\n}\n"}]}})",
       true},
      {"blanks everywhere", " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } , \"c\" : [ ] } \n", true},
      {"literals", R"([true,false,null])", true},
      {"integers: unsigned, signed, minus zero", R"([0,7,123456789012345678,-5,-0])", true},
      {"long, fractional and exponent numbers go to nlohmann-json", R"([12345678901234567890,1.5,-2e3,1E+2,0.0])",
       true},
      {"every escape", R"(["\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\ude00\u0000"])", true},
      {"UTF-8 of two, three and four bytes", "[\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"]", true},
      {"a repeated name keeps its last value", R"({"a":1,"a":{"b":2}})", true},
      {"long plain strings and DEL", "\"" + std::string(1000, 'x') + "\x7f" + std::string(13, 'y') + "\"", true},
      {"empty text", "", false},
      {"byte-order mark", "\xef\xbb\xbf{}", false},
      {"trailing text", "{} x", false},
      {"trailing comma", "[1,]", false},
      {"leading zero", "[01]", false},
      {"bare minus", "[-]", false},
      {"control character in a string", "[\"a\tb\"]", false},
      {"unknown escape", R"(["\x"])", false},
      {"lone high surrogate", R"(["\ud800"])", false},
      {"lone low surrogate", R"(["\udc00x"])", false},
      {"overlong UTF-8", "[\"\xc0\xaf\"]", false},
      {"UTF-8 surrogate", "[\"\xed\xa0\x80\"]", false},
      {"beyond U+10FFFF", "[\"\xf4\x90\x80\x80\"]", false},
      {"cut sequence", "[\"\xe2\x82\"]", false},
      {"unterminated string", "[\"abc", false},
      {"single quotes", "['a']", false},
      {"comment", "[1]//x", false},
      {"nested too deep", std::string(400, '[') + std::string(400, ']'), false},
  };
  for (const QuickCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json quick;
    bool took = quickParse(c.text, quick);
    EXPECT_EQ(took, c.quick);
    expectAgrees(c.text);
  }
}

// Every single-byte change of a message either makes the quick reader give
// up or reads as nlohmann-json reads it.
TEST(QuickJson, AgreesOnMutatedMessages) {
  const std::string base =
      R"({"jsonrpc":"2.0","id":12,"method":"m","params":{"a":[1,-2,3.5,true,false,null],)"
      R"("t":"x\ny\u00e9\ud83d\ude00 \"q\" \\","e":{},"l":[]}})";
  // Structure, digits, letters of literals and escapes, control characters, and lead and
  // continuation bytes of UTF-8. The zero byte is added separately, because a string built from a
  // literal ends at its first zero.
  const std::string alphabet = std::string("{}[],:\"\\ -+.0123456789eEtrufalsn\x7f\x80\xbf\xc3\xe2\xed\xf0\xf4\x01") +
                               std::string(1, '\0');
  // Tries each of these bytes at each position, and also the message with that position removed.
  for (size_t i = 0; i < base.size(); ++i) {
    for (char c : alphabet) {
      std::string t = base;
      t[i] = c;
      expectAgrees(t);
      std::string cut = base.substr(0, i) + base.substr(i + 1);
      expectAgrees(cut);
    }
  }
  // The fixed seed gives the same sequence in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    std::string t = base;
    // The three draws may hit the same position or put back the same byte, so up to three bytes
    // change.
    for (int k = 0; k < 3; ++k) t[rng() % t.size()] = alphabet[rng() % alphabet.size()];
    expectAgrees(t);
  }
}

}  // namespace
}  // namespace orvalin::lsp
