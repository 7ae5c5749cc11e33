// Stands in for the system's link opener: writes each argument after the first to the file
// named by the first, each ended by a NUL byte, so the test sees exactly what exec passed.
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  for (int i = 2; i < argc; ++i) out << argv[i] << '\0';
  return out ? 0 : 1;
}
