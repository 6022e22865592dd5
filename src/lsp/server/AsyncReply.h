#pragma once
// A request's answer computed as a task on the shared worker pool.
#include <functional>

#include "lsp/Endpoint.h"

namespace orvalin::lsp {

class AsyncReply {
 public:
  /// Starts `compute` on `pool`; its value answers `reply`, and a failure
  /// becomes the error response of that one request.
  static void asReply(Executor& pool, const ResponderPtr& reply, std::function<Json()> compute) {
    pool.post([reply, compute = std::move(compute)] {
      try {
        reply->result(compute());
      } catch (...) {
        reply->fail(std::current_exception());
      }
    });
  }
};

}  // namespace orvalin::lsp
