#pragma once
// The mission XML document written in one pass, in document order, into one
// buffer: every line feed is written with the blanks of its depth, so no
// element's text is built apart and copied again into each element around it.
//
// It writes exactly the text of Orvalin2Xml's element writers, which build
// each element as a string of its own. Those also run a margin pass over
// every element, which cuts a line whose first mark is "|" once per element
// around it; only free text (comments, strings, test code) can start a line
// with "|", so a mission whose free text holds one is left to them. So is a
// mission the generator cannot write, so that the error reported stays the
// one the element writers find first.
#include <optional>
#include <string>

#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

class XmlStreamWriter {
 public:
  struct Document {
    std::string text;
    /// The final pass is done already (otherwise it is still to do).
    bool final = false;
  };
  /// The document, or none when the element writers must write it. Every
  /// character of it is one XML can carry.
  static std::optional<Document> write(const ast::OrvalinTopLevel& top, bool withBanner);
  /// The same with the state of `gen` (its tree, banner choice, the names it
  /// has noted and looked up), which it updates. With a sink, the final
  /// text goes to it as it is made, between statements once `flushBytes` are ready,
  /// and the document returned is what is left to write; when none is
  /// returned, the sink may hold part of one.
  static std::optional<Document> write(Orvalin2Xml& gen, XmlSink* sink = nullptr,
                                       size_t flushBytes = 0);
};

}  // namespace orvalin::xml
