#include <iostream>
#include <string>
#include <vector>

#include "tools/kelbo-tool/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kelbo::tool::RunTool(args, std::cout, std::cerr);
}
