#include <string>
#include <vector>

#include "shell/startup.h"

// Each argument is one command; without any the engine reads its input.
int main(int argc, char* argv[]) { return engineMain(std::vector<std::string>(argv + 1, argv + argc)); }
