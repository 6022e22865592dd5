/*
 * Builds symbol entries and prints them; the constructor puts the unknown unit in place of a null
 * one, so equality, hashing and printing can dereference the unit unchecked.
 */
#include "core/dsl/Symbols.h"

#include "core/dsl/Smart.h"
#include "core/pprint/Describe.h"

namespace orvalin::dsl {

SymbolEntry::SymbolEntry(QID qid_, units::UnitPtr unitInfo_, bool isOutput_,
                         std::optional<ast::Ptr<ast::ArrayDeclType>> arrayInfo_,
                         std::shared_ptr<const Smart> smartDefinition_)
    : qid(std::move(qid_)),
      unitInfo(unitInfo_ ? std::move(unitInfo_) : units::UnknownUnitInfo()),
      isOutput(isOutput_),
      arrayInfo(std::move(arrayInfo_)),
      smartDefinition(std::move(smartDefinition_)) {}

// Prints the fields that equality compares, with "None" for a missing array or definition;
// arrayHome is left out because it only keeps a tree alive.
std::string SymbolEntry::toString() const {
  return "SymbolEntry(" + qid.toString() + "," + unitInfo->toString() + "," + (isOutput ? "true" : "false") +
         "," + (arrayInfo ? "Some(" + (*arrayInfo)->toString() + ")" : std::string("None")) + "," +
         (smartDefinition ? "Some(" + smartDefinition->toString() + ")" : std::string("None")) + ")";
}

}  // namespace orvalin::dsl
