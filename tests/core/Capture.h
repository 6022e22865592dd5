/*
 * Swaps both streams' buffers on construction and restores them on destruction, so text is caught
 * for one scope.
 */
#pragma once
// Captures what code under test writes to std::cout and std::cerr.
#include <iostream>
#include <sstream>
#include <string>

namespace orvalin::testing {

class CaptureStreams {
 public:
  CaptureStreams() : oldOut_(std::cout.rdbuf(out_.rdbuf())), oldErr_(std::cerr.rdbuf(err_.rdbuf())) {}
  ~CaptureStreams() {
    std::cout.rdbuf(oldOut_);
    std::cerr.rdbuf(oldErr_);
  }
  CaptureStreams(const CaptureStreams&) = delete;
  CaptureStreams& operator=(const CaptureStreams&) = delete;

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  // Must stay declared before the saved pointers, whose initialisers already redirect the streams
  // into these buffers.
  std::ostringstream out_, err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};

}  // namespace orvalin::testing
