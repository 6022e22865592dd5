// The stack size a thread reports: the main thread's limit, and a made
// thread's own size.
#include "core/cutil/StackThread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace orvalin::cutil {
namespace {

TEST(StackThread, CurrentStackBytes) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) EXPECT_EQ(currentStackBytes(), limit.rlim_cur);
  else EXPECT_GT(currentStackBytes(), 0u);
  for (size_t bytes : {size_t{1} << 20, kCompileStackBytes}) {
    size_t seen = 0;
    runWithStack(bytes, [&] { seen = currentStackBytes(); });
    EXPECT_GE(seen, bytes);
    EXPECT_LT(seen, bytes + (size_t{1} << 20));
  }
}

}  // namespace
}  // namespace orvalin::cutil
