/*
 * Feeds byte strings to FrameReader and compares the frames it yields, in order, with the expected
 * ones. The input passes through a StringSource that hands it out in slices of a chosen size, so
 * the same bytes are read with headers and bodies cut at different places and must give the same
 * frames. After a broken header the reader reports a problem and has to find the next message by
 * itself.
 */
#include "lsp/Framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalin::lsp {
namespace {

/// "M:<body>" for a message, "B:<problem>" for a broken frame.
std::vector<std::string> readAll(std::string_view input, size_t slice) {
  StringSource source(input, slice);
  FrameReader reader(source);
  std::vector<std::string> out;
  // End is the one way out, so a reader that reported problems without consuming input would hang
  // here instead of failing.
  for (;;) {
    FrameReader::Frame f = reader.next();
    if (f.kind == FrameReader::Kind::End) return out;
    out.push_back(f.kind == FrameReader::Kind::Message ? "M:" + f.body : "B:" + f.problem);
  }
}

struct Case {
  const char* name;
  std::string input;
  // Frames expected before End. An empty list means that the input ran out with neither a message
  // nor a problem, as for a body cut short.
  std::vector<std::string> frames;
};

TEST(FrameReader, SplitsAndRecovers) {
  const Case cases[] = {
      {"two frames", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"M:{}", "M:[1]"}},
      {"other headers and any letter case",
       "content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH:  2 \r\n\r\n{}",
       {"M:{}"}},
      {"length in bytes, not characters", "Content-Length: 4\r\n\r\n\"\xc3\xa9\"", {"M:\"\xc3\xa9\""}},
      {"bare line feeds", "Content-Length: 2\n\n{}", {"M:{}"}},
      {"empty body", "Content-Length: 0\r\n\r\nContent-Length: 2\r\n\r\n{}", {"M:", "M:{}"}},
      {"blank lines between frames", "\r\n\r\nContent-Length: 2\r\n\r\n{}", {"M:{}"}},
      {"not a number, then the next frame on the body's line",
       "Content-Length: x\r\n\r\n{}Content-Length: 2\r\n\r\n[]",
       {"B:Content-Length is not a number", "M:[]"}},
      {"no length",
       "Content-Type: a\r\n\r\nContent-Length: 2\r\n\r\n[]",
       {"B:no Content-Length header", "M:[]"}},
      {"line without colon",
       "garbage\r\n\r\nContent-Length: 2\r\n\r\n[]",
       {"B:header line without ':'", "M:[]"}},
      {"two different lengths",
       "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       {"B:two different Content-Length headers"}},
      {"negative length", "Content-Length: -2\r\n\r\n{}", {"B:Content-Length is not a number"}},
      {"too large a body is skipped whole",
       "Content-Length: 999999999999\r\n\r\n{}",
       {}},  // input ends inside the skipped body
      {"cut short body", "Content-Length: 10\r\n\r\n{}", {}},
      {"cut short header", "Content-Length: 10\r\n", {}},
      {"header block too long",
       "X: " + std::string(9000, 'a') + "\r\n\r\nContent-Length: 2\r\n\r\n{}",
       {"B:header block too long", "M:{}"}},
  };
  for (const Case& c : cases) {
    // Slices of one byte split each "\r\n" and each multi-byte character; 65536 is more than the
    // longest input, so that one arrives whole.
    for (size_t slice : {size_t{1}, size_t{3}, size_t{1} << 16}) {
      EXPECT_EQ(readAll(c.input, slice), c.frames) << c.name << " (slices of " << slice << ")";
    }
  }
}

TEST(FrameReader, BodyAboveTheLimitIsDroppedAndReported) {
  // With the limit of 100 set below, the first body is one byte over and the last exactly at it,
  // which is still accepted. The "{}" between them shows that the skip ends right at the next
  // header.
  std::string input = frame(std::string(101, ' ')) + frame("{}") + frame(std::string(100, ' '));
  for (size_t slice : {size_t{7}, size_t{1} << 16}) {
    StringSource source(input, slice);
    FrameReader reader(source, 100);
    EXPECT_EQ(reader.next().problem, "message of 101 bytes is too large");
    EXPECT_EQ(reader.next().body, "{}");
    EXPECT_EQ(reader.next().body, std::string(100, ' '));
    EXPECT_EQ(reader.next().kind, FrameReader::Kind::End);
  }
}

// One character but two bytes in UTF-8, hence the length 2.
TEST(FrameReader, FrameOfABody) { EXPECT_EQ(frame("\xc3\xa9"), "Content-Length: 2\r\n\r\n\xc3\xa9"); }

}  // namespace
}  // namespace orvalin::lsp
