#pragma once
// A request's answer computed as a task on the shared worker pool.
#include <functional>

#include "lsp/Endpoint.h"

namespace orvalin::lsp {

class AsyncReply {
 public:
  /// What a request answered before its turn comes (cancelled) does: a
  /// question is not worked out any more, a change of state still happens.
  enum class IfAnswered { Skip, RunAnyway };

  /// Starts `compute` on `pool`; its value answers `reply`, and a failure
  /// becomes the error response of that one request. While it runs,
  /// `compute` sees the request through RequestScope.
  static void asReply(Executor& pool, const ResponderPtr& reply, IfAnswered ifAnswered,
                      std::function<Json()> compute) {
    pool.post([reply, ifAnswered, compute = std::move(compute)] {
      if (ifAnswered == IfAnswered::Skip && reply->answered()) return;
      RequestScope scope(*reply);
      try {
        reply->result(compute());
      } catch (...) {
        reply->fail(std::current_exception());
      }
    });
  }
  /// A question: asReply, skipped when answered before its turn.
  static void asReply(Executor& pool, const ResponderPtr& reply, std::function<Json()> compute) {
    asReply(pool, reply, IfAnswered::Skip, std::move(compute));
  }
};

}  // namespace orvalin::lsp
