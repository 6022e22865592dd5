#pragma once
// The page bodies of the knowledge-base pages (behaviors, units, universals)
// as pure functions of the tables they document, so that they can be checked
// on small hand-made tables. MarkdownGenerator reads the tables and writes
// the files.
#include <string>
#include <string_view>
#include <vector>

#include "core/info/skarvo/ElementURI.h"
#include "core/parsing/ast/Units.h"

namespace orvalin::cli::kbpages {

/// The page of one behavior: its other elements under "## Settings", its
/// "OutputURI" elements under "## Output Settings", each section sorted by
/// element name (stable), "(_None_)" for an empty section.
std::string behaviorMarkdown(std::string_view moduleName, std::string_view behaviorName,
                             std::vector<info::ElementURI> elements);

/// The units page: an entry per unit sorted by name, then the table of
/// abbreviations (groups ordered by lower-cased abbreviation, units within a
/// group in table order). `table` is in unit-table order.
std::string unitsMarkdown(const std::vector<units::UnitInfo>& table);

/// The universals page: an entry per name, sorted.
std::string universalsMarkdown(std::vector<std::string> names);

}  // namespace orvalin::cli::kbpages
