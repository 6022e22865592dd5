// The language server's protocol layer on arbitrary input bytes: framing,
// validation and dispatch to the real server's handlers. Whatever comes in,
// what goes out is well-formed frames of JSON objects, each a response with
// an id or a notification, and no request is answered twice.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "FuzzCommon.h"
#include "lsp/Endpoint.h"
#include "lsp/Framing.h"
#include "lsp/server/OVClient.h"
#include "lsp/server/OVServer.h"
#include "lsp/server/OVServerCommands.h"

using namespace orvalin;
using namespace orvalin::lsp;

namespace {

class CaptureSink final : public ByteSink {
 public:
  bool write(std::string_view data) override {
    bytes += data;
    return true;
  }
  std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte sets how many bytes each read gets, to reach every split
  // of a frame across reads.
  if (size == 0) return 0;
  const size_t slice = (data[0] % 64) + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  StringSource in(input, slice);
  CaptureSink out;
  InlineExecutor pool;
  {
    auto compiler = std::make_shared<RootOnlyCompileService>();
    OVServer server(pool, compiler, std::make_shared<NoDocuments>(), [](int) {});
    OVServerCommands::instance().configure(compiler, &pool);
    Endpoint endpoint(in, out, pool, nullptr);
    server.registerWith(endpoint);
    server.connect(std::make_shared<EndpointProxy>(endpoint));
    endpoint.listen();
    OVClient::instance().reset();
    OVServerCommands::instance().configure(nullptr, nullptr);
    OVServerCommands::instance().setDoXml(false);
  }

  StringSource back(out.bytes);
  FrameReader reader(back);
  std::set<std::string> answered;
  size_t consumed = 0;
  for (;;) {
    FrameReader::Frame f = reader.next();
    if (f.kind == FrameReader::Kind::End) break;
    if (f.kind != FrameReader::Kind::Message) fuzz::fail("server wrote a broken frame: " + f.problem);
    consumed += frame(f.body).size();
    Json msg = Json::parse(f.body, nullptr, false);
    if (!msg.is_object() || msg.value("jsonrpc", "") != "2.0")
      fuzz::fail("server wrote a non-message: " + f.body);
    bool response = msg.contains("id") && (msg.contains("result") != msg.contains("error"));
    bool outgoing = msg.contains("method") && msg["method"].is_string();
    if (!response && !outgoing) fuzz::fail("neither a response nor a message of ours: " + f.body);
    if (response && !msg["id"].is_null() && !msg.contains("method") &&
        !answered.insert(msg["id"].dump()).second) {
      // The same id may come twice only if the editor sent it twice (an id
      // not written in our form is not judged).
      std::string needle = msg["id"].dump();
      size_t first = input.find(needle);
      if (first != std::string_view::npos && input.find(needle, first + 1) == std::string_view::npos)
        fuzz::fail("request answered twice: " + f.body);
    }
  }
  if (consumed != out.bytes.size()) fuzz::fail("bytes outside frames on the protocol stream");
  return 0;
}
