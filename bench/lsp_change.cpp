// The language server's own work per didChange, in process: the whole
// handling of one didChange message of a 2,000-line mission (JSON parse,
// trace record, compile, debug log lines, diagnostics JSON written out)
// against the compile alone (parse, check, XML) of the same text, valid and
// with a syntax error on its last line. What the server adds is the
// difference of the two; the wall time an editor sees adds the pipe and the
// client on top (bench/lsp-client/diagnostics.js).
// Usage: bench_lsp_change [changes]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/cutil/Logger.h"
#include "core/session/CompileSession.h"
#include "lsp/Endpoint.h"
#include "lsp/server/DailyFileSink.h"
#include "lsp/server/Disposer.h"
#include "lsp/server/Documents.h"
#include "lsp/server/OVClient.h"
#include "lsp/server/OVCompiler.h"

using namespace orvalin;
using namespace orvalin::lsp;

namespace {

class NullSink final : public ByteSink {
 public:
  bool write(std::string_view data) override {
    bytes += data.size();
    return true;
  }
  size_t bytes = 0;
};

/// The mission of bench/lsp-client/diagnostics.js: arguments, then behaviors.
std::string mission(size_t lines) {
  std::vector<std::string> out = {"mission Long {", "  arguments {", "    Limit = 30 minute", "  }",
                                  "  timeout duration = Limit"};
  for (int i = 0; out.size() + 6 < lines; ++i) {
    std::string n = std::to_string(i);
    out.insert(out.end(),
               {"", "  behavior Pilot:Loiter id = \"hold" + n + "\" {", "    run in sequence",
                "    set radius = " + std::to_string(i % 50 + 1) + " m", "    set speed = 1 m/s", "  }"});
  }
  while (out.size() < lines - 1) out.push_back("  # filler");
  out.push_back("}");
  std::string text;
  for (const auto& l : out) text += l + "\n";
  return text;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double quantile(std::vector<double> xs, double q) {
  std::sort(xs.begin(), xs.end());
  return xs[std::min(xs.size() - 1, static_cast<size_t>(q * static_cast<double>(xs.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  namespace fs = std::filesystem;
  fs::path tmp = fs::temp_directory_path() / ("orvalin-lsp-change-" + std::to_string(::getpid()));
  fs::create_directories(tmp / "logs");
  // The server's own log and trace, so that their cost counts.
  DailyFileSink::Options options;
  options.dir = (tmp / "logs").string();
  auto sink = std::make_shared<DailyFileSink>(options);
  sink->set_formatter(cutil::makeLogFormatter(false));
  cutil::setRootLogger(sink, spdlog::level::debug);
  TraceWriter trace((tmp / "trace.txt").string());

  const std::string root = std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app";
  const std::string rootUri = OVCompiler::fileUriOf(root);
  const std::string uri = OVCompiler::fileUriOf(root + "/Missions/Long.orvalin");
  OVCompiler& compiler = OVCompiler::instance();
  compiler.createOrvalinCore(rootUri);

  StringSource in("");
  NullSink out;
  InlineExecutor exec;
  Endpoint endpoint(in, out, exec, &trace);
  auto docs = std::make_shared<Documents>();
  endpoint.onNotification("textDocument/didOpen", [docs](const Json& p) { docs->didOpen(p); });
  endpoint.onNotification("textDocument/didChange", [docs](const Json& p) { docs->didChange(p); });
  OVClient::instance().setClient(std::make_shared<EndpointProxy>(endpoint));

  const std::string valid = mission(2000);
  const std::string broken = valid.substr(0, valid.size() - 2) + "} }\n";
  int version = 1;
  auto message = [&](const char* method, const std::string& text) {
    Json doc = {{"uri", uri}, {"version", ++version}};
    Json params = {{"textDocument", doc}};
    if (std::string(method) == "textDocument/didOpen") {
      params["textDocument"]["languageId"] = "orvalin";
      params["textDocument"]["text"] = text;
    } else {
      params["contentChanges"] = Json::array({{{"text", text}}});
    }
    return dumpJson({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  };
  endpoint.handleBody(message("textDocument/didOpen", valid));
  auto facade = compiler.orvalin();
  const std::string sourcePath = OVCompiler::filePathOfUri(uri);
  const std::string relative = OVCompiler::relativePath(root, sourcePath);

  for (const auto* text : {&valid, &broken}) {
    std::vector<double> whole;
    std::vector<double> alone;
    for (int i = 0; i < changes + 20; ++i) {
      // Alternated, so that a busy spell of the machine hits both alike.
      std::string body = message("textDocument/didChange", *text);
      auto t0 = std::chrono::steady_clock::now();
      endpoint.handleBody(std::move(body));
      double w = msSince(t0);
      Disposer::instance().collect();  // as the reader does once the diagnostics are out
      t0 = std::chrono::steady_clock::now();
      auto source =
          std::make_shared<dsl::OrvalinSource>(*text, relative, dsl::RootUriAndSourceUri(root, sourcePath));
      core::CompileResultPtr result;
      {
        DailyFileSink::Hold batch;  // its log lines in one write, as in the server
        auto lock = core::CompileSession::lock();
        result = facade->compile(source, false);
      }
      double a = msSince(t0);
      if ((result->asFailure() == nullptr) != (text == &valid)) return 1;
      result.reset();  // freed outside the timing, as the server does
      source.reset();
      if (i >= 20) whole.push_back(w), alone.push_back(a);  // after a warm-up
    }
    std::printf(
        "lsp_change, %s: didChange handled %.2f ms median (p10 %.2f, p90 %.2f); compile alone %.2f ms "
        "median (p10 %.2f, p90 %.2f); the server adds %.2f ms\n",
        text == &valid ? "valid" : "syntax error on the last line", quantile(whole, 0.5),
        quantile(whole, 0.1), quantile(whole, 0.9), quantile(alone, 0.5), quantile(alone, 0.1),
        quantile(alone, 0.9), quantile(whole, 0.5) - quantile(alone, 0.5));
  }
  OVClient::instance().reset();
  std::error_code ec;
  fs::remove_all(tmp, ec);
  return out.bytes > 0 ? 0 : 1;
}
