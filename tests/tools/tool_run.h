#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tools/kelbo-tool/cli.h"

namespace kelbo::tool {

// One run of kelbo-tool in the test's process.
struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

inline ToolRun Tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = RunTool(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace kelbo::tool
