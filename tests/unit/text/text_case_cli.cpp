// Reads all of standard input and writes it lower-cased.
#include <iostream>
#include <iterator>
#include <string>

#include "src/main/text_case.h"

int main() {
  const std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::cout << shell::lower_case_full(in);
  return std::cout.good() ? 0 : 1;
}
