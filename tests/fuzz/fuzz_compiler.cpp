// Fuzz target: the database compiler on arbitrary input. Input that starts
// with the image-file magic is read as an image file and checked, counted
// and dumped; anything else is compiled as source. A source that compiles
// must give an image that passes the image check and whose dump compiles
// back to the same bytes; everything else must be refused with a message.
#include "qdbc.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void FuzzImageFile(std::string_view data) {
    qdbc::CompiledImage image;
    std::string error;
    if (!qdbc::DeserializeImage(data, image, error)) {
        Require(!error.empty());
        return;
    }
    (void)qdbc::CheckImage(image.image);
    (void)qdbc::ComputeStats(image.image);
    std::string text;
    bool exact = false;
    std::vector<qdbc::Diagnostic> errors;
    Require(qdbc::DumpImage(image.image, text, exact, errors) || !errors.empty());
}

void FuzzSource(std::string_view text) {
    qdbc::CompiledImage image;
    std::vector<qdbc::Diagnostic> errors;
    if (!qdbc::CompileText(text, image, errors, "fuzz.qdb")) {
        Require(!errors.empty());
        return;
    }
    Require(qdbc::CheckImage(image.image).empty());
    std::string dump;
    bool exact = false;
    Require(qdbc::DumpImage(image.image, dump, exact, errors));
    Require(exact);
    Require(qdbc::LooksLikeImageFile(qdbc::SerializeImage(image.image)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view input(reinterpret_cast<const char *>(data), size);
    if (qdbc::LooksLikeImageFile(input))
        FuzzImageFile(input);
    else
        FuzzSource(input);
    return 0;
}
