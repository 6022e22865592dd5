// The language server's read of one 5 MB didOpen message (framing, UTF-8
// and depth check, JSON parse, dispatch to the notification handler) against
// nlohmann-json's parse of the same body alone. Best of several runs each,
// since other work on a shared machine only ever slows a run down.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <spdlog/spdlog.h>

#include "lsp/Endpoint.h"
#include "lsp/Framing.h"

using namespace orvalin::lsp;

namespace {

/// A mission-like text of about `bytes` bytes, with some non-ASCII.
std::string missionText(size_t bytes) {
  std::string text;
  int i = 0;
  while (text.size() < bytes) {
    text += "  depth" + std::to_string(i) + " = 12.5 m  # \xc3\xa9tape \"quoted\"\n";
    text += "  Helm.Goto { speed = 1.5 m/s; heading = " + std::to_string(i % 360) + " deg }\n";
    ++i;
  }
  return text;
}

class NullSink final : public ByteSink {
 public:
  bool write(std::string_view) override { return true; }
};

template <class F> double bestMs(int runs, F&& f) {
  double best = 1e18;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::off);
  Json msg = {{"jsonrpc", "2.0"},
              {"method", "textDocument/didOpen"},
              {"params",
               {{"textDocument",
                 {{"uri", "file:///ws/missions/big.orvalin"},
                  {"languageId", "orvalin"},
                  {"version", 1},
                  {"text", missionText(5u << 20)}}}}}};
  const std::string body = msg.dump();
  const std::string wire = frame(body);
  const int runs = 30;

  size_t seen = 0;
  auto readOnce = [&] {
    StringSource in(wire);
    NullSink out;
    InlineExecutor exec;
    Endpoint endpoint(in, out, exec, nullptr);
    endpoint.onNotification("textDocument/didOpen", [&](const Json& p) {
      seen += p["textDocument"]["text"].get_ref<const std::string&>().size();
    });
    endpoint.listen();
  };
  auto parseOnly = [&] {
    Json j = Json::parse(body);
    seen += j["params"]["textDocument"]["text"].get_ref<const std::string&>().size();
  };
  // Alternated, so that a busy spell of the machine hits both alike.
  double readMs = 1e18;
  double parseMs = 1e18;
  for (int r = 0; r < runs; ++r) {
    readMs = std::min(readMs, bestMs(1, readOnce));
    parseMs = std::min(parseMs, bestMs(1, parseOnly));
  }
  std::printf(
      "lsp_read: body %.2f MB; server read %.2f ms, nlohmann parse %.2f ms, ratio %.2f (goal <= 1.5)\n",
      static_cast<double>(body.size()) / (1 << 20), readMs, parseMs, readMs / parseMs);
  return seen > 0 ? 0 : 1;
}
