#pragma once
// Start-up of the language server: the working directory ".orvalinls" with
// its log files, the trace and the capture files; the protocol on a private
// duplicate of standard output, while descriptors 1 and 2 point at the
// capture files so that nothing else can reach the editor's stream.
#include <functional>
#include <string>

namespace orvalin::lsp {

class OVServerMain {
 public:
  static inline const std::string workDirName = ".orvalinls";
  static inline const std::string logsDir = workDirName + "/logs";
  static inline const std::string traceFileName = workDirName + "/tracy.txt";

  /// The whole `lsp-server` subcommand; the exit status once the input has
  /// ended (an exit notification ends the process before). 1 when a
  /// directory cannot be created, after its message on standard error.
  static int launchServer();

  /// Makes sure that `dir` exists (anything at that path counts); false,
  /// after the message on standard error, when it cannot be created.
  static bool createDir(const std::string& dir);

  /// Runs `body` with descriptors 1 and 2 on "stdout.txt" and "stderr.txt"
  /// of the working directory, restoring them afterwards, also on failure.
  static void withProtectedOut(const std::function<void()>& body);

 private:
  static void setLogger();
  static void startServer();
};

}  // namespace orvalin::lsp
