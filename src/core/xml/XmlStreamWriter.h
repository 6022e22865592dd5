#pragma once
// The mission XML document written in one pass, in document order, into one
// buffer: every line feed is written with the blanks of its depth, so no
// element's text is built apart and copied again into each element around it.
//
// The document's margin passes (a line of free text whose first mark is "|"
// loses everything up to it, once for each element around it that makes
// such a pass) are done as each line of free text is written; errors are
// raised in document order, and a character XML cannot carry is reported
// once the document is done, if no other error came first.
#include <string>

#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

class XmlStreamWriter {
 public:
  /// The final document of the tree of `gen`, whose state (banner choice,
  /// the names it has noted and looked up) it updates. With a sink, the text
  /// goes to it as it is made, between statements once `flushBytes` are
  /// ready, and what is returned is the rest to write. Throws
  /// GenerationError; the sink then holds part of a document.
  static std::string write(Orvalin2Xml& gen, XmlSink* sink = nullptr, size_t flushBytes = 0);
};

}  // namespace orvalin::xml
