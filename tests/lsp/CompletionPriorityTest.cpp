#include <gtest/gtest.h>

#include "lsp/server/Priority.h"

namespace orvalin::lsp {
namespace {

using Kind = Priority::Kind;
using List = std::vector<std::string>;

TEST(PriorityBuilderTest, ListToPriorityAndRest) {
  struct Case {
    List list;
    Priority priority;
    List rest;
  };
  const Case cases[] = {
      {{"<:unit"}, {Kind::Unit, ""}, {}},
      {{"[identifier]", "<:unit", "mission"}, {Kind::Unit, ""}, {"[identifier]", "mission"}},
      // The builder order decides, not the order of the labels.
      {{"<:unit", "<:severity"}, {Kind::Severity, ""}, {"<:unit"}},
      {{"<:severity", "service", "{"}, {Kind::Severity, ""}, {"service", "{"}},
      {{"service", "{"}, {Kind::Service, ""}, {"{"}},
      {{"<:service"}, {Kind::Service, ""}, {}},
      {{"service", "<:serviceName"}, {Kind::Service, ""}, {"<:serviceName"}},
      {{"<:serviceName"}, {Kind::ServiceName, ""}, {}},
      {{"<:strategyName", "strategy"}, {Kind::Strategy, ""}, {"<:strategyName"}},
      {{"<:strategyName"}, {Kind::StrategyName, ""}, {}},
      {{"<:behaviorId", "{"}, {Kind::BehaviorId, ""}, {"{"}},
      // Within one builder the label order decides; every accepted label leaves the rest.
      {{"<:settingIdentifier:Alpha", "x", "<:settingIdentifier:Beta"},
       {Kind::SettingIdentifier, "Alpha"},
       {"x"}},
      {{"<:outputArgIdentifier", "<:outputArgRhs:Alpha"},
       {Kind::OutputArgRhs, "Alpha"},
       {"<:outputArgIdentifier"}},
      {{"<:outputArgIdentifier"}, {Kind::None, ""}, {"<:outputArgIdentifier"}},
      {{"<:filename4insert"}, {Kind::Filename4insert, ""}, {}},
      {{"<:lhsInInsert:lib/common.orvalin"}, {Kind::LhsInInsert, "lib/common.orvalin"}, {}},
      {{"<:lhsInInsert:"}, {Kind::LhsInInsert, ""}, {}},
      // Exact comparisons: letter case and blanks count.
      {{"<:Unit", "<:unit ", " <:unit"}, {Kind::None, ""}, {"<:Unit", "<:unit ", " <:unit"}},
      {{"<:duration", "id", "id"}, {Kind::None, ""}, {"<:duration", "id", "id"}},
      {{}, {Kind::None, ""}, {}},
  };
  for (const Case& c : cases) {
    auto [priority, rest] = PriorityBuilder::get(c.list);
    SCOPED_TRACE(c.priority.toString());
    EXPECT_EQ(priority, c.priority) << priority.toString();
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(PriorityBuilderTest, ElevenBuildersInTheirOrder) {
  const std::vector<std::pair<std::string, Kind>> probes = {
      {"<:severity", Kind::Severity},
      {"service", Kind::Service},
      {"<:serviceName", Kind::ServiceName},
      {"strategy", Kind::Strategy},
      {"<:strategyName", Kind::StrategyName},
      {"<:behaviorId", Kind::BehaviorId},
      {"<:settingIdentifier:B", Kind::SettingIdentifier},
      {"<:outputArgRhs:B", Kind::OutputArgRhs},
      {"<:filename4insert", Kind::Filename4insert},
      {"<:lhsInInsert:f", Kind::LhsInInsert},
      {"<:unit", Kind::Unit},
  };
  const auto& builders = PriorityBuilder::builders();
  ASSERT_EQ(builders.size(), probes.size());
  for (size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(probes[i].first);
    for (size_t j = 0; j < builders.size(); ++j) EXPECT_EQ(builders[j]->cond(probes[i].first), i == j);
    EXPECT_EQ(builders[i]->build(probes[i].first).kind, probes[i].second);
  }
}

}  // namespace
}  // namespace orvalin::lsp
