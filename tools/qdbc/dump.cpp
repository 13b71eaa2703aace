// dump.cpp - writes the source form of an image.
#include "qdbc.h"

namespace qdbc {

bool DumpImage(const DB_IMAGE &, std::string &text, bool &exact, std::vector<Diagnostic> &errors) {
    text.clear();
    exact = false;
    errors.push_back({"<image>", 0, "dump not written yet"});
    return false;
}

} // namespace qdbc
