// orvalin-xml-unchecked <file>: the mission XML writer on the parse tree of
// a source that the semantic check has not seen, its identifiers marked as
// the check would mark the arguments the source defines. It reaches what a
// checked tree never holds (undefined names, the writer's own errors), for
// the cases of testdata/cases/xml-writer. Prints "XML" and the document
// without banner, or the GenerationError with everything a caller reads of
// it; a source that does not parse ends with status 2.
#include <fstream>
#include <iostream>
#include <sstream>

#include "../xml/GeneratorTestUtil.h"
#include "core/parsing/grammar/Parser.h"
#include "core/xml/Orvalin2Xml.h"

int main(int argc, char** argv) {
  using namespace orvalin;
  if (argc != 2) {
    std::cerr << "usage: orvalin-xml-unchecked <file>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string source = text.str();
  auto parsed = parser::parse(source);
  if (!parsed.ok()) {
    std::cerr << parsed.failure().msg() << "\n";
    return 2;
  }
  const ast::OrvalinTopLevel& top = *parsed.value();
  xmltest::usePackagedUnits();
  xmltest::annotateDefined(top);
  try {
    const std::string document = xml::Orvalin2Xml::apply(top, false);
    std::cout << "XML\n" << document;
  } catch (const xml::GenerationError& e) {
    std::cout << "GenerationError " << e.errCode() << ": " << e.what() << " at "
              << (e.index() ? std::to_string(*e.index()) : "-") << " bytes " << e.offendingBytes();
  }
  return 0;
}
