// Prints the size of a token and the heap bytes a parsed tree keeps alive per
// byte of source, over the sample missions (or the files given), and the
// bytes of the tree of bench_compile_vs_xmllint's mission.
// Usage: bench_tree_memory [file...]
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/parsing/grammar/Parser.h"

namespace {

std::atomic<long long> gLive{0};

void* counted(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  gLive += static_cast<long long>(malloc_usable_size(p));
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  gLive -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

std::vector<std::filesystem::path> corpus() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const char* dir : {"testdata", "fuzz/seeds/orvalin"}) {
    const fs::path root = fs::path(ORVALIN_SOURCE_DIR) / dir;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      const auto ext = e.path().extension();
      if (ext == ".orvalin" || std::string(dir).find("seeds") != std::string::npos) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

/// The mission of bench_compile_vs_xmllint: many small aggregates, each with
/// a run group and a "break if" condition.
std::string generateMission(size_t targetBytes) {
  std::string m = "# Generated mission of many small aggregates.\nmission Many {\n";
  m += "  '''Each aggregate runs in sequence until its condition breaks it.'''\n";
  for (int i = 0; m.size() < targetBytes; ++i) {
    const std::string n = std::to_string(i);
    m += "  aggregate leg" + n + " {\n    run in sequence\n";
    m += "    break if (Nav:Dvl.altitude < " + std::to_string(10 + i % 30) + " m or elapsed_ > 60 s)\n";
    m += "  }\n";
  }
  m += "}\n";
  return m;
}

void missionTree();

// The records of a tree by kind: how many, their size, their bytes.
struct KindCount {
  long long count = 0;
  size_t size = 0;
};

size_t recordSize(orvalin::ast::Kind k) {
  using namespace orvalin::ast;
  switch (k) {
#define ORVALIN_BENCH_SIZE(T) \
  case Kind::T:               \
    return sizeof(T);
    ORVALIN_AST_KINDS(ORVALIN_BENCH_SIZE)
#undef ORVALIN_BENCH_SIZE
  }
  return 0;
}

void countRecords(const orvalin::ast::Node& n, std::vector<KindCount>& counts) {
  KindCount& c = counts[static_cast<size_t>(n.kind())];
  ++c.count;
  c.size = recordSize(n.kind());
  n.forEachChild([&](const orvalin::ast::Node& child) {
    // Tokens are held by value inside their records: not counted apart.
    if (child.kind() != orvalin::ast::Kind::Terminal) countRecords(child, counts);
  });
}

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void* operator new(size_t n, std::align_val_t a) {
  void* p = std::aligned_alloc(static_cast<size_t>(a), (n + static_cast<size_t>(a) - 1) /
                                                           static_cast<size_t>(a) * static_cast<size_t>(a));
  if (p == nullptr) throw std::bad_alloc();
  gLive += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) files = corpus();
  orvalin::parser::grammar();  // the rules are built once, outside the count

  long long sourceBytes = 0;
  long long treeBytes = 0;
  int parsed = 0;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto source = std::make_shared<const orvalin::core::SourceText>(ss.str());
    const long long before = gLive.load();
    auto r = orvalin::parser::parse(source);
    if (!r.ok()) continue;  // seeds include broken sources; only trees count
    const long long kept = gLive.load() - before;
    ++parsed;
    sourceBytes += static_cast<long long>(source->byteSize());
    treeBytes += kept;
  }
  std::printf("sizeof(Terminal): %zu bytes\n", sizeof(orvalin::ast::Terminal));
  std::printf("sizeof: IdExpression %zu, NumberExpression %zu, RelExpression %zu, AggregateType %zu\n",
              sizeof(orvalin::ast::IdExpression), sizeof(orvalin::ast::NumberExpression),
              sizeof(orvalin::ast::RelExpression), sizeof(orvalin::ast::AggregateType));
  std::printf("corpus: %d parsed files of %zu, %lld source bytes\n", parsed, files.size(), sourceBytes);
  std::printf("tree: %lld bytes, %.1f bytes per source byte\n", treeBytes,
              sourceBytes > 0 ? static_cast<double>(treeBytes) / static_cast<double>(sourceBytes) : 0.0);
  if (argc == 1) missionTree();
  return 0;
}

namespace {

// The tree of the benchmark mission, parsed as `parser::parse` does but with
// the arena in hand: a tree this large lives in 2 MB blocks mapped outside
// the heap, so its bytes are the arena's blocks plus what the heap keeps.
void missionTree() {
  using namespace orvalin;
  auto source = std::make_shared<const core::SourceText>(generateMission(size_t{43} * 1024 * 1024 / 10));
  const long long before = gLive.load();
  auto home = std::make_shared<ast::TreeHome>(source, source->byteSize());
  bool ok = false;
  {
    parser::Accumulators acc;
    ast::ArenaScope scope(home->arena, source->view());
    peg::ParseOptions opts;
    opts.maxDepth = parser::kMaxNesting;
    opts.user = peg::UserCtx::of(&acc);
    auto r = peg::parse(source, parser::grammar().orvalin, opts);
    ok = r.ok();
    if (ok) {
      std::vector<KindCount> counts(256);
      countRecords(*r.value(), counts);
      std::printf("records of the bench mission (kind: count x size = MB):\n");
      for (size_t k = 0; k < counts.size(); ++k) {
        const KindCount& c = counts[k];
        if (c.count == 0) continue;
        std::printf("  %-28s %8lld x %4zu = %6.2f\n",
                    std::string(ast::kindName(static_cast<ast::Kind>(k))).c_str(), c.count, c.size,
                    static_cast<double>(c.count) * static_cast<double>(c.size) / (1024 * 1024));
      }
    }
  }
  const long long heap = gLive.load() - before;
  if (!ok) {
    std::printf("bench mission: parse failed\n");
    return;
  }
  const double bytes = static_cast<double>(source->byteSize());
  const double arena = static_cast<double>(home->arena.reserved());
  std::printf(
      "bench mission: %.2f MB; arena %.1f MB (%.1f MB used) + heap %.1f MB = %.1f bytes per source byte\n",
      bytes / (1024 * 1024), arena / (1024 * 1024), static_cast<double>(home->arena.used()) / (1024 * 1024),
      static_cast<double>(heap) / (1024 * 1024), (arena + static_cast<double>(heap)) / bytes);
}

}  // namespace
