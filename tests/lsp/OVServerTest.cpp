/*
 * Sends JSON-RPC messages to an OVServer through an Endpoint and checks the root it picks, its
 * answer to a failed initialize and its exit status. The compiler is replaced by one that records
 * the root URIs it is given, or throws on demand, and the output by a string. ServerFixture wires
 * these together, and messages enter as finished bodies, without framing.
 */
#include "lsp/server/OVServer.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <optional>

namespace orvalin::lsp {
namespace {

namespace fs = std::filesystem;

class NullSink final : public ByteSink {
 public:
  bool write(std::string_view data) override {
    bytes += data;
    return true;
  }
  std::string bytes;
};

class RecordingCompiler final : public CompileService {
 public:
  void createOrvalinCore(const std::string& rootUri) override {
    // Throws before recording, so a failed call leaves no entry in roots.
    if (fail) throw std::runtime_error("requirement failed");
    roots.push_back(rootUri);
  }
  void reloadBaseInfo() override {}
  std::vector<std::string> roots;
  bool fail = false;
};

// Members are built in the order declared, and server and endpoint are constructed from the ones
// above them, so keep those first. The exit callback captures this, so a fixture must stay where
// it was built.
struct ServerFixture {
  StringSource in{""};
  NullSink out;
  InlineExecutor pool;
  std::shared_ptr<RecordingCompiler> compiler = std::make_shared<RecordingCompiler>();
  // Empty until the exit callback runs. An empty optional equals no number, so the checks on it
  // also fail when exit is ignored.
  std::optional<int> ended;
  OVServer server{pool, compiler, std::make_shared<NoDocuments>(), [this](int s) { ended = s; }};
  Endpoint endpoint{in, out, pool, nullptr};
  ServerFixture() { server.registerWith(endpoint); }
  void send(const Json& msg) { endpoint.handleBody(msg.dump()); }
  void initialize(const Json& params) {
    send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", params}});
  }
};

TEST(OVServer, TheRootComesFromTheFirstFolderElseFromMissionsHere) {
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() / ("ov server " + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  std::string here = "file:" + fs::current_path().string();
  // The directory's name holds a blank, which the root URI encodes.
  for (size_t at; (at = here.find(' ')) != std::string::npos;) here.replace(at, 1, "%20");
  struct Case {
    const char* name;
    Json params;
    bool makeMissions;
    std::string root;
  } cases[] = {
      {"two folders",
       {{"workspaceFolders", {{{"uri", "file:///a%20b"}, {"name", "a"}}, {{"uri", "x:/b"}, {"name", "b"}}}}},
       false,
       "file:///a%20b"},
      {"empty folder list, rootUri ignored",
       {{"workspaceFolders", Json::array()}, {"rootUri", "file:///r"}},
       false,
       here + "/missions"},
      {"no folders, missions a directory", {{"workspaceFolders", nullptr}}, true, here + "/missions/"},
  };
  for (const Case& c : cases) {
    // The directory stays for later rounds, so the case that makes it must come last: once
    // missions exists, the expected root ends in a slash, which the second case must not have.
    if (c.makeMissions) fs::create_directory("missions");
    ServerFixture f;
    f.initialize(c.params);
    ASSERT_EQ(f.compiler->roots.size(), 1u) << c.name << ": " << f.out.bytes;
    EXPECT_EQ(f.compiler->roots[0], c.root) << c.name;
    EXPECT_EQ(f.server.rootUri(), c.root) << c.name;
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST(OVServer, AFailedInitializeAnswersAnErrorAndKeepsTheRoot) {
  ServerFixture f;
  f.initialize({{"workspaceFolders", {{{"uri", "file:///first"}, {"name", "a"}}}}});
  f.compiler->fail = true;
  // Drops the answer to the first initialize, so the search below sees just the second one.
  f.out.bytes.clear();
  f.initialize({{"workspaceFolders", {{{"uri", "file:///second"}, {"name", "b"}}}}});
  EXPECT_NE(f.out.bytes.find("\"message\":\"requirement failed\""), std::string::npos) << f.out.bytes;
  EXPECT_EQ(f.server.rootUri(), "file:///first");
}

TEST(OVServer, ExitEndsWithZeroOnlyAfterShutdown) {
  ServerFixture a;
  a.send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_EQ(a.ended, 1);
  ServerFixture b;
  b.send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shutdown"}});
  // A repeated shutdown must not undo the first: exit still ends with 0.
  b.send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  b.send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_EQ(b.ended, 0);
}

TEST(OVServer, FileUriEncodesWhatAPathMayNotHold) {
  // Slashes stay as they are. "é" is two bytes in UTF-8, C3 and A9, and each is encoded by itself.
  EXPECT_EQ(OVServer::fileUri("/a b/é#?%", false), "file:/a%20b/%C3%A9%23%3F%25");
  EXPECT_EQ(OVServer::fileUri("/m", true), "file:/m/");
  // The flag asks for a trailing slash, and a path that already has one does not get a second.
  EXPECT_EQ(OVServer::fileUri("/m/", true), "file:/m/");
}

}  // namespace
}  // namespace orvalin::lsp
