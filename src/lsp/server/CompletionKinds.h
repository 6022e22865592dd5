#pragma once
// The protocol numbers completion items use.
namespace orvalin::lsp {

inline constexpr int kCompletionField = 5;
inline constexpr int kCompletionUnit = 11;
inline constexpr int kCompletionSnippet = 15;
inline constexpr int kCompletionConstant = 21;
inline constexpr int kInsertTextSnippet = 2;

}  // namespace orvalin::lsp
