/*
 * Classifies a list of expected labels into one completion priority. Each builder pairs a test
 * with a way to make the Priority, and the search walks the fixed builder list, stops at the first
 * one that accepts a label, and returns the labels it does not accept. The builders are created on
 * first use and hold no changing state, so later calls share them.
 */
#include "lsp/server/Priority.h"

#include <algorithm>
#include <memory>

namespace orvalin::lsp {

namespace {

using Kind = Priority::Kind;

/// Accepts labels equal to one of up to two texts; builds a kind without argument.
class ExactBuilder final : public PriorityBuilder {
 public:
  // The texts are kept as views, so they must outlive the builder; the table below passes string
  // literals.
  ExactBuilder(Kind kind, std::string_view label, std::string_view alt = {})
      : kind_(kind), label_(label), alt_(alt) {}
  Priority build(std::string_view) const override { return Priority{kind_, {}}; }
  bool cond(std::string_view label) const override {
    // Without the emptiness test, a builder that has no alternative text would accept an empty
    // label.
    return label == label_ || (!alt_.empty() && label == alt_);
  }

 private:
  Kind kind_;
  std::string_view label_;
  std::string_view alt_;
};

/// Accepts labels that start with a prefix; the rest of the label is the argument.
class PrefixBuilder final : public PriorityBuilder {
 public:
  PrefixBuilder(Kind kind, std::string_view prefix) : kind_(kind), prefix_(prefix) {}
  Priority build(std::string_view label) const override {
    // Relies on cond having accepted the label: substr throws when the prefix is longer than the
    // label. "<:settingIdentifier:Pilot:Ascend" gives the argument "Pilot:Ascend".
    return Priority{kind_, std::string(label.substr(prefix_.size()))};
  }
  // substr stops at the label's end, so a label shorter than the prefix compares unequal instead
  // of failing.
  bool cond(std::string_view label) const override { return label.substr(0, prefix_.size()) == prefix_; }

 private:
  Kind kind_;
  std::string_view prefix_;
};

// With the labels "<:unit", "service", "<:service" and "}", the Service builder is tried before
// Unit and wins. Both of its labels are removed, leaving "<:unit" and "}".
std::pair<Priority, std::vector<std::string>> rec(const std::vector<const PriorityBuilder*>& builders,
                                                  size_t next, const std::vector<std::string>& expectedList) {
  for (; next < builders.size(); ++next) {
    const PriorityBuilder& b = *builders[next];
    auto hit = std::find_if(expectedList.begin(), expectedList.end(),
                            [&](const std::string& l) { return b.cond(l); });
    if (hit == expectedList.end()) continue;
    std::vector<std::string> rest;
    for (const std::string& l : expectedList)
      if (!b.cond(l)) rest.push_back(l);
    // The argument comes from the first accepted label only: of "<:outputArgRhs:A" and
    // "<:outputArgRhs:B", A is kept as the argument and both labels are dropped.
    return {b.build(*hit), std::move(rest)};
  }
  return {Priority{}, expectedList};
}

}  // namespace

std::string Priority::toString() const {
  // Indexed by the enum's value, so the names must stay in the order of Priority::Kind, with None
  // last.
  static constexpr const char* kNames[] = {
      "Severity",          "Service",      "ServiceName",     "Strategy",    "StrategyName", "BehaviorId",
      "SettingIdentifier", "OutputArgRhs", "Filename4insert", "LhsInInsert", "Unit",         "None"};
  std::string name = kNames[static_cast<int>(kind)];
  if (kind == Kind::SettingIdentifier || kind == Kind::OutputArgRhs || kind == Kind::LhsInInsert)
    return name + "(" + arg + ")";
  return name;
}

const std::vector<const PriorityBuilder*>& PriorityBuilder::builders() {
  // Owns the builders for the rest of the process, which keeps the raw pointers in `list` valid.
  // The order of the push_back calls is the order of precedence.
  static const std::vector<std::unique_ptr<PriorityBuilder>> owned = [] {
    std::vector<std::unique_ptr<PriorityBuilder>> v;
    v.push_back(std::make_unique<ExactBuilder>(Kind::Severity, "<:severity"));
    v.push_back(std::make_unique<ExactBuilder>(Kind::Service, "<:service", "service"));
    v.push_back(std::make_unique<ExactBuilder>(Kind::ServiceName, "<:serviceName"));
    v.push_back(std::make_unique<ExactBuilder>(Kind::Strategy, "strategy"));
    v.push_back(std::make_unique<ExactBuilder>(Kind::StrategyName, "<:strategyName"));
    v.push_back(std::make_unique<ExactBuilder>(Kind::BehaviorId, "<:behaviorId"));
    v.push_back(std::make_unique<PrefixBuilder>(Kind::SettingIdentifier, "<:settingIdentifier:"));
    v.push_back(std::make_unique<PrefixBuilder>(Kind::OutputArgRhs, "<:outputArgRhs:"));
    v.push_back(std::make_unique<ExactBuilder>(Kind::Filename4insert, "<:filename4insert"));
    v.push_back(std::make_unique<PrefixBuilder>(Kind::LhsInInsert, "<:lhsInInsert:"));
    v.push_back(std::make_unique<ExactBuilder>(Kind::Unit, "<:unit"));
    return v;
  }();
  static const std::vector<const PriorityBuilder*> list = [] {
    std::vector<const PriorityBuilder*> v;
    for (const auto& b : owned) v.push_back(b.get());
    return v;
  }();
  return list;
}

std::pair<Priority, std::vector<std::string>> PriorityBuilder::get(
    const std::vector<std::string>& expectedList) {
  return rec(builders(), 0, expectedList);
}

}  // namespace orvalin::lsp
