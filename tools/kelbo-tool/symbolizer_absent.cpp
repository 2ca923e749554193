#include "common/error.h"
#include "tools/kelbo-tool/symbolizer.h"

namespace kelbo::tool {

// The portable build has no DWARF library.
std::string SymbolizeReport(const crash::Report&, const std::string&) {
    throw KelboError("this kelbo-tool cannot symbolize: it was built without libdw");
}

}  // namespace kelbo::tool
