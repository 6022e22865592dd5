#include "lsp/server/OVServerMain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "BuildInfo.h"
#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/cutil/StackThread.h"
#include "core/format/Prettify.h"
#include "lsp/Endpoint.h"
#include "lsp/WorkerPool.h"
#include "lsp/server/DailyFileSink.h"
#include "lsp/server/Disposer.h"
#include "lsp/server/Documents.h"
#include "lsp/server/OVClient.h"
#include "lsp/server/OVCompiler.h"
#include "lsp/server/OVServer.h"
#include "lsp/server/OVServerCommands.h"

namespace orvalin::lsp {

namespace {

/// Workers of the shared pool: requests run several at once, compiles one
/// at a time under the compile lock.
constexpr size_t kPoolThreads = 4;

void flushStdStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

bool OVServerMain::createDir(const std::string& dir) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) return true;
  if (::mkdir(dir.c_str(), 0777) == 0) return true;
  const int err = errno;
  std::cerr << "Error trying to create directory " << dir << ": " << std::strerror(err) << std::endl;
  return false;
}

void OVServerMain::setLogger() {
  bool colour = std::getenv("ORVALINLS_LOG_NO_COLOR") == nullptr;
  DailyFileSink::Options options;
  options.dir = logsDir;
  auto sink = std::make_shared<DailyFileSink>(options);
  sink->set_formatter(cutil::makeLogFormatter(colour));
  cutil::setRootLogger(std::move(sink), spdlog::level::debug);
}

void OVServerMain::withProtectedOut(const std::function<void()>& body) {
  flushStdStreams();
  int saved1 = ::dup(1);
  int saved2 = ::dup(2);
  auto restore = [&] {
    flushStdStreams();
    if (saved1 >= 0) ::dup2(saved1, 1), ::close(saved1);
    if (saved2 >= 0) ::dup2(saved2, 2), ::close(saved2);
  };
  auto openCapture = [](const std::string& name) {
    std::string path = workDirName + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
  };
  int out = -1;
  int err = -1;
  try {
    out = openCapture("stdout.txt");
    err = openCapture("stderr.txt");
    ::dup2(out, 1);
    ::dup2(err, 2);
    body();
  } catch (...) {
    restore();
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    throw;
  }
  flushStdStreams();
  if (::close(out) != 0 || ::close(err) != 0) OV_WARN("closing some temporal out: {}", std::strerror(errno));
  restore();
}

void OVServerMain::startServer() {
  WorkerPool pool(kPoolThreads);
  // The compile service is process-wide; the server only borrows it.
  std::shared_ptr<OVCompiler> compiler(&OVCompiler::instance(), [](OVCompiler*) {});
  auto documents = std::make_shared<Documents>();
  // The editor's formatting always shortens settings that repeat the behavior's name.
  documents->setFormatter([](const dsl::OrvalinSource& source, const ast::OrvalinTopLevel& top) {
    return format::Prettify::apply(source, top, true);
  });
  OVServer server(pool, compiler, documents);
  OVServerCommands::instance().configure(compiler, &pool);
  TraceWriter trace(traceFileName);
  // The protocol's own descriptor, taken before 1 is pointed elsewhere.
  int protocolFd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (protocolFd < 0)
    throw std::runtime_error(std::string("cannot duplicate standard output: ") + std::strerror(errno));
  FdSource in(0);
  FdSink out(protocolFd);
  Endpoint endpoint(in, out, pool, &trace);
  server.registerWith(endpoint);
  // What the last message left to free goes when the reader has nothing else to do.
  endpoint.onAfterMessage([](bool inputWaiting) {
    if (inputWaiting) Disposer::instance().handOff();
    else Disposer::instance().collect();
  });
  OV_DEBUG("launcher created");
  try {
    withProtectedOut([&] {
      auto proxy = std::make_shared<EndpointProxy>(endpoint);
      OV_DEBUG("server connecting to clientProxy={}", proxy->describe());
      server.connect(proxy);
      OV_DEBUG("startListening");
      cutil::StackThread reader(cutil::kCompileStackBytes, [&] { endpoint.listen(); });
      reader.join();
      // Requests read before the end of input are still answered.
      pool.drainAndStop();
    });
  } catch (...) {
    pool.stop();
    OVServerCommands::instance().configure(nullptr, nullptr);
    OVClient::instance().reset();
    ::close(protocolFd);
    throw;
  }
  OVServerCommands::instance().configure(nullptr, nullptr);
  OVClient::instance().reset();
  ::close(protocolFd);
}

int OVServerMain::launchServer() {
  if (!createDir(workDirName) || !createDir(logsDir)) return 1;
  setLogger();
  OV_DEBUG("sourceLocation: {}", cutil::getCodeSourceLocation());
  OV_INFO("Orvalin System {} -- Starting LSP server", BuildInfo::version);
  // An editor that goes away must not kill the server in the middle of a write.
  std::signal(SIGPIPE, SIG_IGN);
  startServer();
  return 0;
}

}  // namespace orvalin::lsp
