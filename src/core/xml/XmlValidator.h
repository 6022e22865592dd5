#pragma once
// The XML validity check that the XML-to-source converter runs on the mission
// XML it reads. By default a well-formedness parse; with the environment
// variable STRICT_XML_VALIDATION exactly "y" also a W3C XML Schema validation
// against the schemas the document names.
//
// Whatever the document says, the check opens no connection and reads no
// external DTD or entity; in strict mode the named schemas are read only from
// local files. Entity expansion is bounded.
//
// The parser is loaded on the first check (core/xml/XmlCheckLoader.h); where
// it cannot be, every check throws XmlCheckUnavailable and no document is
// taken as checked.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvalin::xml {

/// The problem that fails a check: the parser's message and, for a problem
/// located in the document, its line and column (counted from 1).
class XmlProblem : public std::runtime_error {
 public:
  explicit XmlProblem(const std::string& message) : std::runtime_error(message) {}
  XmlProblem(const std::string& message, int64_t line, int64_t column)
      : std::runtime_error(message), position_(Pos{line, column}) {}

  bool hasPosition() const { return position_.has_value(); }
  int64_t line() const { return position_ ? position_->line : -1; }
  int64_t column() const { return position_ ? position_->column : -1; }

 private:
  struct Pos {
    int64_t line;
    int64_t column;
  };
  std::optional<Pos> position_;
};

class XmlValidator {
 public:
  XmlValidator() = delete;

  /// Checks `xml`; the environment chooses the mode. Returns "ok" or throws
  /// XmlProblem (the last warning or error the parser reported).
  static std::string validateScript(std::string_view xml);
  /// The same with the mode given: none reads STRICT_XML_VALIDATION.
  static std::string validateScript(std::string_view xml, std::optional<bool> strict);

  /// A namespace-aware well-formedness parse without schemas (for checks of
  /// the generator's own output): none, or the problem as
  /// "L:C: message".
  static std::optional<std::string> namespaceProblem(std::string_view xml);

  /// Whether STRICT_XML_VALIDATION is exactly "y" now.
  static bool strictFromEnvironment();
};

namespace validateXml {

/// None when `xml` passes the check, else "Position: " L ":" C ":\n" message,
/// or the message alone for a problem without position. With `printProblem` the
/// problem is also printed: in red on standard output, its kind on standard
/// error.
std::optional<std::string> validateString(std::string_view xml, bool printProblem);

}  // namespace validateXml

}  // namespace orvalin::xml
