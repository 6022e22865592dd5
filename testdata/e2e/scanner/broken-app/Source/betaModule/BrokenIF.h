// Fails to parse: a pointer declaration is no code the scanner can step
// over. Its include names a header that exists nowhere.
namespace BrokenIF {
  static const Str NAME("Broken");
  static const DataURI LEVEL("level", Units::METER);
#include "betaModule/Missing.h"
  int* pointer;
}
