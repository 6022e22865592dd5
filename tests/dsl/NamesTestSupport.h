#pragma once
// Fixtures of the name-resolution tests: the vehicle application under either
// provider, small parsed missions, and their scope elements.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/dsl/NameResolver.h"
#include "core/dsl/OrvalinSource.h"
#include "core/info/BaseInfo.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/grammar/Parser.h"
#include "core/session/BaseResources.h"

namespace orvalin::namestest {

enum class Provider { Tree, Packaged };

inline std::string providerName(Provider p) { return p == Provider::Tree ? "Tree" : "Packaged"; }

inline std::shared_ptr<const core::BaseResources> provider(Provider p) {
  if (p == Provider::Tree)
    return std::make_shared<core::BaseResourcesDir>(std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app");
  return core::BaseResourcesPackaged::instance();
}

/// A new knowledge base over the provider, the process's newest, with its
/// vehicle-definitions manager made (as a compile facade does).
inline std::shared_ptr<info::BaseInfo> knowledgeBase(Provider p) {
  auto kb = info::BaseInfo::create(provider(p));
  kb->kelvaneDefs();
  return kb;
}

/// The parse root of a source that must parse.
inline ast::TopLevelPtr parseOk(std::string_view text) {
  auto r = parser::parse(text);
  if (!r.ok()) throw std::runtime_error("test source does not parse: " + std::string(text));
  return r.value();
}

/// Debug lines ("<message>") logged while this lives.
class CaptureDebugLog {
 public:
  CaptureDebugLog() : old_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(buf_);
    sink->set_pattern("%v");
    auto logger = std::make_shared<spdlog::logger>("names-test", sink);
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
  }
  ~CaptureDebugLog() { spdlog::set_default_logger(old_); }
  CaptureDebugLog(const CaptureDebugLog&) = delete;
  CaptureDebugLog& operator=(const CaptureDebugLog&) = delete;
  std::string str() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
  std::shared_ptr<spdlog::logger> old_;
};

/// Tests run over both providers.
class BothProviders : public ::testing::TestWithParam<Provider> {
 protected:
  void SetUp() override { kb_ = knowledgeBase(GetParam()); }
  std::shared_ptr<info::BaseInfo> kb_;
};

#define NAMES_BOTH_PROVIDERS(Suite)                                                                      \
  INSTANTIATE_TEST_SUITE_P(                                                                              \
      Providers, Suite,                                                                                  \
      ::testing::Values(::orvalin::namestest::Provider::Tree, ::orvalin::namestest::Provider::Packaged), \
      [](const auto& info) { return ::orvalin::namestest::providerName(info.param); })

}  // namespace orvalin::namestest
