// Two components whose names differ in their first character only.
namespace WideIF {
  static const Str NAME("！wide");
  static const DataURI A("a", Units::NONE);
}

namespace AstralIF {
  static const Str NAME("😀astral");
  static const DataURI B("b", Units::NONE);
}
