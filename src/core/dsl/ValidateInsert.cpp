// insert: the inserted mission is compiled in full, re-entrantly, while this
// check runs; recursion through a chain of inserts is refused, the inserted
// variables must agree in unit with the visible ones, and redefineArg
// statements are checked against the inserted mission's variables.
#include <map>
#include <span>
#include <stdexcept>

#include "core/cutil/Text.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/InsertReadError.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"
#include "core/source/Position.h"

namespace orvalin::dsl {

namespace {

// Where each insert of the record sits, as line and column in the text of
// the source that made the entry. A "Recursive insertion" is detected while a
// deeper source is under check, whose text is another one; the position must
// come from the text that holds the insert. Kept exactly as long as the
// record's entry (same scope, same key).
class InsertPositions {
 public:
  static std::map<std::string, core::Position>& map() {
    static std::map<std::string, core::Position> positions;
    return positions;
  }
  InsertPositions(std::string name, core::Position position) : name_(std::move(name)) {
    map()[name_] = position;
  }
  ~InsertPositions() { map().erase(name_); }
  InsertPositions(const InsertPositions&) = delete;
  InsertPositions& operator=(const InsertPositions&) = delete;

 private:
  std::string name_;
};

std::string describe(const Inserter& inserter, const std::string& name) {
  if (std::holds_alternative<RootInserter>(inserter)) return "(root source)";
  const auto& m = std::get<MissionElemInserter>(inserter);
  std::string d = "element with id '" + m.id + "'";
  if (m.file) d += " file: " + *m.file;
  if (m.index) {
    auto it = InsertPositions::map().find(name);
    if (it != InsertPositions::map().end())
      d += " at line: " + std::to_string(it->second.line) + ", col: " + std::to_string(it->second.col);
  }
  return d;
}

}  // namespace

OptEFMI AstValidator::validateInsert(const ast::InsertType& insert) {
  annotate::keyword(*source(), insert.kw);
  annotate::insertFile(*source(), insert.gfile);
  const ast::Terminal& gfile = insert.gfile;
  const std::string written = lex(gfile);
  const std::string name = cutil::unquote(written);

  // Both name a file under the mission base directory, the extension
  // ".orvalin" optional: only that extension may differ, so that m.v2 and
  // m.d/x are not taken for m itself.
  if (cutil::addExtension(source()->filename, ".orvalin") == cutil::addExtension(name, ".orvalin"))
    return EFMI("Self recursion", gfile.index(), "", "Same script '" + name + "' recursively inserted",
                written);

  Insertions& record = Insertions::instance();
  if (const Inserter* from = record.find(name))
    return EFMI("Recursive insertion", gfile.index(), "No recursive insertions",
                "Script '" + name + "' has already been inserted from " + describe(*from, name), written);

  Insertions::Guard entry(
      record, name, MissionElemInserter{lookup::currentElemId(nameResolver()), gfile.index(), std::nullopt});
  InsertPositions position(name, source()->positionOf(gfile.index()));
  try {
    std::optional<cutil::TrimmedSource> script = lookup::missionScript(nameResolver(), name);
    if (!script)
      return EFMI("Mission not found for insert", gfile.index(), "", name + ": mission not found", written);
    return compileReentrant(std::move(*script), name, gfile.index(), insert.gid, insert.block, gfile);
  } catch (const cutil::FileError& e) {
    // This file, or one it inserts in turn, exists but cannot be read.
    throw InsertReadError(e, gfile.index(), written);
  }
}

OptEFMI AstValidator::compileReentrant(cutil::TrimmedSource script, const std::string& name, int32_t index,
                                       const std::optional<ast::Ptr<ast::IdGetsString>>& gid,
                                       const std::optional<ast::Ptr<ast::InsertBlock>>& block,
                                       const ast::Terminal& gfile) {
  const std::string root = lookup::rootUri(*source());
  const std::string sourceUri = root + "/" + cutil::addExtension(name, ".orvalin");
  OrvalinSourcePtr inserted = lookup::insertedSource(std::move(script), name, root, sourceUri);
  InsertedCompile compiled = lookup::compileInserted(insertCompiler(), inserted);
  forgetUnitBases();  // the inserted compile published a unit table of its own
  if (!compiled.result) throw std::logic_error("compileReentrant: no result");

  if (compiled.failure)
    return EFMI("Error in inserted mission file", index, "Valid inserted mission file",
                "Error in inserted mission file", lex(gfile), {}, std::move(compiled.failure));
  if (!compiled.info || !compiled.topLevel)
    throw std::logic_error("compileReentrant: an inserted mission gave no full compile success");
  const std::shared_ptr<const void>& result = compiled.result;

  const Symbols& symbols = lookup::symbolsOf(*compiled.info);
  for (const auto& [var, insertedEntry] : lookup::settingsOf(symbols)) {
    lookup::EntryPtr outer = lookup::resolveId(nameResolver(), var);
    if (!outer) continue;
    const units::UnitPtr u1 = lookup::entryUnit(*outer);
    const units::UnitPtr u2 = lookup::entryUnit(*insertedEntry);
    const units::NameId b1 = baseOf(*u1);
    const units::NameId b2 = baseOf(*u2);
    if (b1 != b2)
      return EFMI(
          "Conflicting variable definition", index, "Not conflicting variable definition wrt inserted file",
          "Different base unit for '" + var + "' in current file (" + units::nameOfId(b1) + ": " +
              u1->toString() + "), and inserted file (" + units::nameOfId(b2) + ": " + u2->toString() + ")",
          lex(gfile));
  }

  const std::string insertId =
      gid ? cutil::unquote(lex((*gid)->str)) : std::string(compiled.topLevel->missionElem->id);
  // The recorded tables and the annotations over them point into the
  // inserted tree: both keep its result.
  source()->keepTree(result);
  lookup::addInsert(nameResolver(), name, insertId, *compiled.info, result);
  if (block) return validateInsertStatements((*block)->insertStatements, symbols);
  return std::nullopt;
}

OptEFMI AstValidator::validateInsertStatements(std::span<const ast::Ptr<ast::InsertStatement>> statements,
                                               const Symbols& symbols) {
  // Unlike other statement lists, every keyword is annotated before any check.
  for (const auto& statement : statements) annotate::keyword(*source(), statement->kw);
  for (const auto& statement : statements)
    if (auto e = validateInsertStatement(symbols, *statement)) return e;
  return std::nullopt;
}

OptEFMI AstValidator::validateInsertStatement(const Symbols& symbols, const ast::InsertStatement& statement) {
  const ast::IdExpression& target = *statement.idExpr;
  const std::string var(statement.id);
  if (target.ps)
    return EFMI("Identifiers with colons prefixed", target.index(), "",
                "Identifiers with colons prefixed not currently supported in inserts", var);
  lookup::EntryPtr entry = lookup::findSetting(symbols, var);
  if (!entry) {
    std::vector<std::string> names;
    for (const auto& [n, e] : lookup::settingsOf(symbols)) names.push_back(n);
    return EFMI("Not a variable in the inserted file", target.index(), "",
                "'" + var + "' is not a variable in the inserted file", var, std::move(names));
  }
  annotate::withDefinition(*source(), statement.idExpr, entry);
  if (auto e = leftRightCompatible(statement.idExpr, *entry, statement.expression)) return e;
  if (auto e = validateArrayAccess(target, *entry)) return e;
  UnitOr value = validateExpression(statement.expression);
  if (isError(value)) return errorOf(value);
  const units::NameId varBase = baseOf(*lookup::entryUnit(*entry));
  const units::NameId valueBase = baseOf(*unitOf(value));
  if (varBase != valueBase)
    return EFMI("Incompatible units in assignment", target.index(),
                "Assignment of base unit " + units::nameOfId(varBase),
                "Assignment of base unit " + units::nameOfId(valueBase), region(target));
  return std::nullopt;
}

}  // namespace orvalin::dsl
