#include <iostream>

int main(int, char**) {
  std::cout << "orvalin: not built yet\n";
  return 1;
}
