// Prints the size of a token and the heap bytes a parsed tree keeps alive per
// byte of source, over the sample missions (or the files given).
// Usage: bench_tree_memory [file...]
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/parsing/Parser.h"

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
      if (ext == ".orvalin" || std::string(dir).find("seeds") != std::string::npos)
        files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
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
                                                           static_cast<size_t>(a) *
                                                           static_cast<size_t>(a));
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
  std::printf("corpus: %d parsed files of %zu, %lld source bytes\n", parsed, files.size(),
              sourceBytes);
  std::printf("tree: %lld bytes, %.1f bytes per source byte\n", treeBytes,
              sourceBytes > 0 ? static_cast<double>(treeBytes) / static_cast<double>(sourceBytes)
                              : 0.0);
  return 0;
}
