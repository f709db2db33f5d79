// zanderlox-msg: show and write stored netmail messages.
#include <iostream>

int main() {
  std::cerr << "zanderlox-msg: not built yet\n";
  return 1;
}
